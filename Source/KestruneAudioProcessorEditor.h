#pragma once

#include "KestruneAudioProcessor.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune::web
{
class Transport;
class WebBrowserOptions;
class WebBrowserComponent;
class WebSliderRelay;
class WebComboBoxRelay;
class WebSliderParameterAttachment;
class WebComboBoxParameterAttachment;
} // namespace kestrune::web

// The plug-in's window: the page in a browser that fills it, every parameter bound to the page,
// the page's native functions, and a feed of the live displays every 33 ms. Everything here runs
// on the message thread.
class KestruneAudioProcessorEditor
    : public juce::AudioProcessorEditor
    , public juce::Timer
{
public:
    // What the editor otherwise takes from the machine: the browser and the display. Tests replace
    // them; an empty entry means the real one.
    struct Environment
    {
        std::function<std::unique_ptr<kestrune::web::Transport> (const kestrune::web::WebBrowserOptions&)>
            transportFactory;
        std::function<std::optional<int>()> usableDisplayHeight;
    };

    explicit KestruneAudioProcessorEditor (KestruneAudioProcessor& p);
    KestruneAudioProcessorEditor (KestruneAudioProcessor& p, const Environment& environment);
    ~KestruneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The display feed: the live levels and the oscilloscope, sent to the page.
    void timerCallback() override;

    // The first scale when the processor has none stored, from the display under the mouse.
    float computeDefaultUiScale() const;

private:
    KestruneAudioProcessor& processor;
    std::array<float, 1024> scopeSnapshot {};
    std::vector<float> scopePoints;
    std::vector<std::unique_ptr<kestrune::web::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<kestrune::web::WebComboBoxRelay>> comboRelays;
    std::unique_ptr<kestrune::web::WebBrowserComponent> webView;
    std::vector<std::unique_ptr<kestrune::web::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<kestrune::web::WebComboBoxParameterAttachment>> comboAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneAudioProcessorEditor)
};
