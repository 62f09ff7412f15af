/*
 * Builds the plugin's parameter layout, one level parameter per partial followed by the scan,
 * spectral, bit-depth, envelope and output controls. Small local helpers supply the shared ranges
 * and construct each float or choice parameter. Every parameter gets its ID through idOf, so all
 * of them carry the same version hint. Parameters are pushed in a fixed order, and the returned
 * layout keeps that order.
 */
#include "KestruneAudioProcessor.h"
#include "ParamIDs.h"

namespace
{
using Range = juce::NormalisableRange<float>;

Range unitRange()
{
    // Arguments are start, end, interval and skew: 0 to 1 in steps of 0.0001, where skew 1 maps
    // the normalised value linearly.
    return { 0.0f, 1.0f, 0.0001f, 1.0f };
}

Range envelopeTimeRange()
{
    // Runs from 1 ms to 5 s. A skew below 1 gives short times more of the control's travel: the
    // normalised midpoint maps to 0.001 + 4.999 × 0.5^(1/0.35) ≈ 0.69 s, not 2.5 s.
    return { 0.001f, 5.0f, 0.0001f, 0.35f };
}

juce::ParameterID idOf (const char* id)
{
    // Every parameter gets the same version hint from ParamIDs.
    return { id, Kestrune::ParamIDs::versionHint };
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const juce::String& name, Range range,
                                                      float defaultValue,
                                                      juce::AudioParameterFloatAttributes attributes = {})
{
    // Attributes default to empty, so only the rate and output parameters pass a unit label.
    return std::make_unique<juce::AudioParameterFloat> (idOf (id), name, range, defaultValue, attributes);
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, const juce::String& name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (idOf (id), name, choices, defaultIndex);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KestruneAudioProcessor::createParameterLayout()
{
    namespace ID = Kestrune::ParamIDs;
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    // k counts from 1 so the names read "Partial 1 Level" and onward, while ID::partials is
    // indexed from 0. Only partial 1 defaults to 1.0; every other partial defaults to 0.
    for (int k = 1; k <= ID::numPartials; ++k)
        params.push_back (makeFloat (ID::partials[static_cast<size_t> (k - 1)],
                                     "Partial " + juce::String (k) + " Level", unitRange(), k == 1 ? 1.0f : 0.0f));

    // Default index 1 selects "Saw".
    params.push_back (makeChoice (ID::frameBSource, "Frame B Source", { "Sine", "Saw", "Square", "Odd" }, 1));
    params.push_back (makeFloat (ID::scanPosition, "Scan Position", unitRange(), 0.0f));
    // An interval of 0 leaves the rate continuous. Skew 0.3 spends more of the control's travel on
    // slow rates.
    params.push_back (makeFloat (ID::scanLfoRate, "Scan LFO Rate", Range (0.01f, 20.0f, 0.0f, 0.3f), 0.5f,
                                 juce::AudioParameterFloatAttributes().withLabel ("Hz")));
    params.push_back (makeFloat (ID::scanLfoDepth, "Scan LFO Depth", unitRange(), 0.0f));
    // This range is bipolar, with 0 as its centre and default.
    params.push_back (makeFloat (ID::scanEnvAmount, "Scan Env Amount", Range (-1.0f, 1.0f, 0.0001f, 1.0f), 0.0f));
    params.push_back (makeFloat (ID::spectralDecay, "Spectral Decay", unitRange(), 0.0f));
    // Index 0, "Off", is the default; the remaining entries are the bit counts as text.
    params.push_back (makeChoice (ID::bitDepth, "Bit Depth", { "Off", "12", "10", "8", "6", "4", "2" }, 0));
    params.push_back (makeFloat (ID::velToDecay, "Velocity -> Decay", unitRange(), 0.0f));
    params.push_back (makeFloat (ID::ampAttack, "Amp Attack", envelopeTimeRange(), 0.005f));
    params.push_back (makeFloat (ID::ampDecay, "Amp Decay", envelopeTimeRange(), 0.3f));
    params.push_back (makeFloat (ID::ampSustain, "Amp Sustain", unitRange(), 0.8f));
    params.push_back (makeFloat (ID::ampRelease, "Amp Release", envelopeTimeRange(), 0.1f));
    params.push_back (makeFloat (ID::modAttack, "Mod Attack", envelopeTimeRange(), 0.005f));
    params.push_back (makeFloat (ID::modDecay, "Mod Decay", envelopeTimeRange(), 0.3f));
    params.push_back (makeFloat (ID::modSustain, "Mod Sustain", unitRange(), 0.8f));
    params.push_back (makeFloat (ID::modRelease, "Mod Release", envelopeTimeRange(), 0.1f));
    // Covers −60 to 0 dB in 0.1 dB steps, mapped linearly in dB, with 0 dB as the default.
    params.push_back (makeFloat (ID::outputLevel, "Output Level", Range (-60.0f, 0.0f, 0.1f, 1.0f), 0.0f,
                                 juce::AudioParameterFloatAttributes().withLabel ("dB")));

    // The layout takes ownership of every unique_ptr in params, in push order.
    return { params.begin(), params.end() };
}
