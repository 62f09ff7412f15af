#include "WebParameterAttachments.h"

#include <cmath>

namespace kestrune::web
{
namespace
{
constexpr int maximumNameLength = 256;

WebSliderRelay::Properties sliderPropertiesOf (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    WebSliderRelay::Properties properties;
    properties.start = static_cast<double> (range.start);
    properties.end = static_cast<double> (range.end);
    properties.skew = static_cast<double> (range.skew);
    properties.name = parameter.getName (maximumNameLength);
    properties.label = parameter.getLabel();
    properties.numSteps = parameter.getNumSteps();
    properties.interval = static_cast<double> (range.interval);
    properties.parameterIndex = parameter.getParameterIndex();
    return properties;
}

juce::StringArray choicesOf (const juce::RangedAudioParameter& parameter)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices;

    return parameter.getAllValueStrings();
}
} // namespace

WebSliderParameterAttachment::WebSliderParameterAttachment (juce::RangedAudioParameter& param,
                                                            WebSliderRelay& sliderRelay, juce::UndoManager* undoManager)
    : parameter (param)
    , relay (sliderRelay)
    , attachment (
          param, [this] (float v) { parameterChanged (v); }, undoManager)
{
    relay.setProperties (sliderPropertiesOf (parameter));
    attachment.sendInitialUpdate();
    relay.addListener (this);
}

WebSliderParameterAttachment::~WebSliderParameterAttachment()
{
    relay.removeListener (this);

    // A gesture the page never ended must not stay open in the host.
    if (gestureOpen)
        attachment.endGesture();
}

// The value a change was reported with may be stale by the time it arrives here: a host's audio
// thread stores a value and then reports it, and a change made on the message thread in between is
// reported first. The page is sent what the parameter holds now, so the last report leaves the page
// at the parameter's value whatever order the reports came in.
//
// A value that is no number (a host may send NaN) is not shown: the sound goes on with the last
// number the parameter held, and the page goes on showing it. (A choice parameter turns NaN into its
// first choice itself, and is shown that.)
void WebSliderParameterAttachment::parameterChanged (float)
{
    if (const auto held = parameter.getValue(); ! applyingPageValue && std::isfinite (held))
        relay.setValue (parameter.convertFrom0to1 (held));
}

void WebSliderParameterAttachment::sliderValueChanged (WebSliderRelay&)
{
    const auto pageValue = relay.getValue();

    {
        const juce::ScopedValueSetter<bool> applying (applyingPageValue, true);

        if (gestureOpen)
            attachment.setValueAsPartOfGesture (pageValue);
        else
            attachment.setValueAsCompleteGesture (pageValue);
    }

    // A value the parameter could not take (outside its range, between its steps) is corrected on
    // the page; the page's own snapping makes this rare.
    const auto& range = parameter.getNormalisableRange();
    const auto actual = parameter.convertFrom0to1 (parameter.getValue());
    const auto tolerance = juce::jmax (range.interval * 0.5f, (range.end - range.start) * 1.0e-6f);

    if (std::abs (actual - pageValue) > tolerance)
        relay.setValue (actual);
}

void WebSliderParameterAttachment::sliderDragStarted (WebSliderRelay&)
{
    if (gestureOpen)
        return;

    gestureOpen = true;
    attachment.beginGesture();
}

void WebSliderParameterAttachment::sliderDragEnded (WebSliderRelay&)
{
    if (! gestureOpen)
        return;

    gestureOpen = false;
    attachment.endGesture();
}

WebComboBoxParameterAttachment::WebComboBoxParameterAttachment (juce::RangedAudioParameter& param,
                                                                WebComboBoxRelay& comboRelay,
                                                                juce::UndoManager* undoManager)
    : parameter (param)
    , relay (comboRelay)
    , attachment (
          param, [this] (float v) { parameterChanged (v); }, undoManager)
{
    const auto choices = choicesOf (parameter);
    numChoices = choices.size();
    relay.setProperties ({ parameter.getName (maximumNameLength), parameter.getParameterIndex(), choices });
    attachment.sendInitialUpdate();
    relay.addListener (this);
}

WebComboBoxParameterAttachment::~WebComboBoxParameterAttachment()
{
    relay.removeListener (this);
}

// As for sliders: what the parameter holds now, never the value the change was reported with.
void WebComboBoxParameterAttachment::parameterChanged (float)
{
    if (! applyingPageValue)
        relay.setValue (parameter.getValue());
}

void WebComboBoxParameterAttachment::comboBoxChanged (WebComboBoxRelay&)
{
    // The page's value picks a choice; the parameter gets exactly that choice.
    const auto lastIndex = juce::jmax (0, numChoices - 1);
    const auto index =
        juce::jlimit (0, lastIndex, juce::roundToInt (relay.getValue() * static_cast<float> (lastIndex)));
    const auto normalised = lastIndex > 0 ? static_cast<float> (index) / static_cast<float> (lastIndex) : 0.0f;

    {
        const juce::ScopedValueSetter<bool> applying (applyingPageValue, true);
        attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
    }

    // A value between two choices is shown as the choice it picked, and a host that answered with a
    // choice of its own before the change returned is shown that one.
    if (const auto held = parameter.getValue(); ! juce::approximatelyEqual (relay.getValue(), held))
        relay.setValue (held);
}
} // namespace kestrune::web
