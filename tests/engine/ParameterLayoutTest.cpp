/*
 * Fixes the parameter layout a host sees. It covers the 33 parameters in index order, their IDs
 * and flags, and the names, ranges, skews, defaults and labels of the float and choice parameters.
 * It also covers the normalised defaults and how normalised values set by a host snap to each
 * range's interval. Parameters are reached both by host index, through getParameters, and by ID,
 * through processor.parameters.
 */
#include "KestruneAudioProcessor.h"
#include "ParamIDs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Mirrors the NormalisableRange fields and the default and label of one float parameter.
struct ExpectedFloat
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    const char* label;
};

juce::RangedAudioParameter& parameterAt (KestruneAudioProcessor& p, int index)
{
    return *dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}

TEST (ParameterLayout, ExposesTheThirtyThreeParametersInHostOrder)
{
    KestruneAudioProcessor processor;
    const char* expectedIds[] = { "partial1",      "partial2",      "partial3",     "partial4",    "partial5",
                                  "partial6",      "partial7",      "partial8",     "partial9",    "partial10",
                                  "partial11",     "partial12",     "partial13",    "partial14",   "partial15",
                                  "partial16",     "frameBSource",  "scanPosition", "scanLfoRate", "scanLfoDepth",
                                  "scanEnvAmount", "spectralDecay", "bitDepth",     "velToDecay",  "ampAttack",
                                  "ampDecay",      "ampSustain",    "ampRelease",   "modAttack",   "modDecay",
                                  "modSustain",    "modRelease",    "outputLevel" };

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 33);
    for (int i = 0; i < params.size(); ++i)
    {
        auto& p = parameterAt (processor, i);
        EXPECT_EQ (p.getParameterID(), juce::String (expectedIds[i])) << "index " << i;
        EXPECT_EQ (p.getParameterIndex(), i);
        // Every parameter carries version hint 1.
        EXPECT_EQ (p.getVersionHint(), 1);
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_FALSE (p.isMetaParameter());
        EXPECT_EQ (p.getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
    // IDs are case-sensitive: "Partial1" finds nothing.
    EXPECT_EQ (processor.parameters.getParameter ("Partial1"), nullptr);
    // ParamIDs::partials is zero-based, so index 9 holds partial10.
    EXPECT_EQ (juce::String (Kestrune::ParamIDs::partials[9]), "partial10");
}

TEST (ParameterLayout, FloatParametersHaveTheirNamesRangesDefaultsAndLabels)
{
    // Unit parameters run 0..1 in steps of 0.0001, with no skew and no label.
    const ExpectedFloat unit { nullptr, nullptr, 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f, "" };
    const auto withUnit = [&] (const char* id, const char* name, float def)
    {
        auto e = unit;
        e.id = id;
        e.name = name;
        e.defaultValue = def;
        return e;
    };
    // Envelope times run from 0.001 s to 5 s, skewed 0.35 toward short times.
    const auto envelopeTime = [] (const char* id, const char* name, float def)
    { return ExpectedFloat { id, name, 0.001f, 5.0f, 0.0001f, 0.35f, def, "" }; };

    std::vector<ExpectedFloat> expected {
        withUnit ("partial1", "Partial 1 Level", 1.0f),
        withUnit ("partial9", "Partial 9 Level", 0.0f),
        withUnit ("partial10", "Partial 10 Level", 0.0f),
        withUnit ("partial16", "Partial 16 Level", 0.0f),
        withUnit ("scanPosition", "Scan Position", 0.0f),
        { "scanLfoRate", "Scan LFO Rate", 0.01f, 20.0f, 0.0f, 0.3f, 0.5f, "Hz" },
        withUnit ("scanLfoDepth", "Scan LFO Depth", 0.0f),
        { "scanEnvAmount", "Scan Env Amount", -1.0f, 1.0f, 0.0001f, 1.0f, 0.0f, "" },
        withUnit ("spectralDecay", "Spectral Decay", 0.0f),
        withUnit ("velToDecay", "Velocity -> Decay", 0.0f),
        envelopeTime ("ampAttack", "Amp Attack", 0.005f),
        envelopeTime ("ampDecay", "Amp Decay", 0.3f),
        withUnit ("ampSustain", "Amp Sustain", 0.8f),
        envelopeTime ("ampRelease", "Amp Release", 0.1f),
        envelopeTime ("modAttack", "Mod Attack", 0.005f),
        envelopeTime ("modDecay", "Mod Decay", 0.3f),
        withUnit ("modSustain", "Mod Sustain", 0.8f),
        envelopeTime ("modRelease", "Mod Release", 0.1f),
        { "outputLevel", "Output Level", -60.0f, 0.0f, 0.1f, 1.0f, 0.0f, "dB" },
    };

    KestruneAudioProcessor processor;
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (e.id));
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), juce::String (e.name));
        EXPECT_EQ (p->getLabel(), juce::String (e.label));
        EXPECT_FLOAT_EQ (p->range.start, e.start);
        EXPECT_FLOAT_EQ (p->range.end, e.end);
        EXPECT_FLOAT_EQ (p->range.interval, e.interval);
        EXPECT_FLOAT_EQ (p->range.skew, e.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        EXPECT_FLOAT_EQ (p->get(), e.defaultValue);
        // The normalised default must convert back to the plain default.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()),
                         e.defaultValue);
    }
}

TEST (ParameterLayout, ChoiceParametersShowTheirTexts)
{
    KestruneAudioProcessor processor;
    auto* frameB = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("frameBSource"));
    auto* bits = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("bitDepth"));
    ASSERT_NE (frameB, nullptr);
    ASSERT_NE (bits, nullptr);

    EXPECT_EQ (frameB->getName (100), "Frame B Source");
    EXPECT_EQ (frameB->choices, juce::StringArray ({ "Sine", "Saw", "Square", "Odd" }));
    // Frame B defaults to index 1, which is Saw.
    EXPECT_EQ (frameB->getIndex(), 1);
    EXPECT_EQ (frameB->getCurrentValueAsText(), "Saw");

    EXPECT_EQ (bits->getName (100), "Bit Depth");
    EXPECT_EQ (bits->choices, juce::StringArray ({ "Off", "12", "10", "8", "6", "4", "2" }));
    EXPECT_EQ (bits->getIndex(), 0);
    // Choice index 3 displays as "8".
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (bits)->getText (bits->convertTo0to1 (3.0f), 100), "8");
    EXPECT_EQ (bits->getLabel(), "");
}

TEST (ParameterLayout, NormalisedDefaultsAreWhatTheHostSees)
{
    // For envelope times, normalised = ((v - 0.001) / 4.999)^0.35, so an attack of 0.005 gives
    // (0.0008)^0.35 ≈ 0.0824. scanEnvAmount 0 lies halfway through -1..1, and frameBSource 1 of
    // 0..3 gives 1/3.
    const std::vector<std::pair<const char*, float>> expected {
        { "partial1", 1.0f },
        { "partial2", 0.0f },
        { "outputLevel", 1.0f },
        { "scanEnvAmount", 0.5f },
        { "frameBSource", 1.0f / 3.0f },
        { "bitDepth", 0.0f },
        { "ampSustain", 0.8f },
        { "modSustain", 0.8f },
        { "ampAttack", 0.0824f },
        { "modAttack", 0.0824f },
        { "ampDecay", 0.3731f },
        { "modDecay", 0.3731f },
        { "ampRelease", 0.2534f },
        { "modRelease", 0.2534f },
        { "scanLfoRate", 0.3287f },
    };

    KestruneAudioProcessor processor;
    for (const auto& [id, normalised] : expected)
        EXPECT_NEAR (processor.parameters.getParameter (id)->getDefaultValue(), normalised, 1.0e-4f) << id;
}

TEST (ParameterLayout, HostValuesSnapToEachRange)
{
    KestruneAudioProcessor processor;
    const auto hostSets = [&] (const char* id, float normalised)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (normalised);
        return processor.parameters.getRawParameterValue (id)->load();
    };

    // 0.5^(1/0.35) ≈ 0.138, and 0.001 + 4.999 × 0.138 ≈ 0.691 s.
    EXPECT_NEAR (hostSets ("ampAttack", 0.5f), 0.691f, 0.001f);
    // 0.5^(1/0.3) ≈ 0.0992, and 0.01 + 19.99 × 0.0992 ≈ 1.993 Hz.
    EXPECT_NEAR (hostSets ("scanLfoRate", 0.5f), 1.993f, 0.001f);

    const float attack = hostSets ("ampAttack", 0.123456f);
    // The attack must land on the 0.0001 grid that starts at 0.001.
    const float steps = (attack - 0.001f) / 0.0001f;
    EXPECT_NEAR (steps, std::round (steps), 1.0e-2f);

    const float level = hostSets ("outputLevel", 0.123456f);
    // The output level must land on the 0.1 dB grid that starts at -60.
    EXPECT_NEAR ((level + 60.0f) / 0.1f, std::round ((level + 60.0f) / 0.1f), 1.0e-3f);

    const float partial = hostSets ("partial3", 0.333333f);
    // 0.333333 snaps to the nearest 0.0001 step, which is 0.3333.
    EXPECT_FLOAT_EQ (partial, 0.3333f);

    // Continuous: 0.01 + 19.99 × x^(1 / 0.3), not snapped to any grid.
    const float rate = hostSets ("scanLfoRate", 0.123456f);
    EXPECT_NEAR (rate, 0.01 + 19.99 * std::pow (0.123456, 1.0 / 0.3), 1.0e-6);
}
} // namespace
