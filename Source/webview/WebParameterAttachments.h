#pragma once

#include "WebComboBoxRelay.h"
#include "WebSliderRelay.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kestrune::web
{
// Keeps a slider relay and a host parameter in step both ways. The page gets the parameter's
// range, skew, interval and details as the relay's properties and every value in the
// parameter's own units; the page's drag start and end become the parameter's change gesture.
class WebSliderParameterAttachment : private WebSliderRelay::Listener
{
public:
    WebSliderParameterAttachment (juce::RangedAudioParameter& parameter, WebSliderRelay& relay,
                                  juce::UndoManager* undoManager = nullptr);
    ~WebSliderParameterAttachment() override;

private:
    void sliderValueChanged (WebSliderRelay&) override;
    void sliderDragStarted (WebSliderRelay&) override;
    void sliderDragEnded (WebSliderRelay&) override;
    void parameterChanged (float newValue);

    juce::RangedAudioParameter& parameter;
    WebSliderRelay& relay;
    juce::ParameterAttachment attachment;
    bool gestureOpen = false;
    bool applyingPageValue = false;

    JUCE_DECLARE_NON_COPYABLE (WebSliderParameterAttachment)
};

// Keeps a combo-box relay and a host parameter in step both ways: the parameter's choices go to
// the page as the relay's properties, its value as index / (number of choices - 1).
class WebComboBoxParameterAttachment : private WebComboBoxRelay::Listener
{
public:
    WebComboBoxParameterAttachment (juce::RangedAudioParameter& parameter, WebComboBoxRelay& relay,
                                    juce::UndoManager* undoManager = nullptr);
    ~WebComboBoxParameterAttachment() override;

private:
    void comboBoxChanged (WebComboBoxRelay&) override;
    void parameterChanged (float newValue);

    juce::RangedAudioParameter& parameter;
    WebComboBoxRelay& relay;
    juce::ParameterAttachment attachment;
    int numChoices = 0;
    bool applyingPageValue = false;

    JUCE_DECLARE_NON_COPYABLE (WebComboBoxParameterAttachment)
};
} // namespace kestrune::web
