#include "ParamIDs.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
using namespace kestrune::test;

// Records what the host would see of every parameter change.
struct GestureRecorder : juce::AudioProcessorListener
{
    std::vector<juce::String> events;
    KestruneAudioProcessor& processor;

    explicit GestureRecorder (KestruneAudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~GestureRecorder() override
    {
        processor.removeListener (this);
    }

    juce::String idAt (int index) const
    {
        return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID();
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ("change " + idAt (index));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + idAt (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + idAt (index));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

std::vector<juce::String> triplesFor (std::initializer_list<const char*> ids)
{
    std::vector<juce::String> events;
    for (auto* id : ids)
        for (auto* kind : { "begin ", "change ", "end " })
            events.push_back (juce::String (kind) + id);
    return events;
}

std::vector<juce::String> resetTriples (KestruneAudioProcessor& p)
{
    std::vector<juce::String> events;
    for (auto* parameter : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        for (auto* kind : { "begin ", "change ", "end " })
            events.push_back (kind + id);
    }
    return events;
}

TEST (FactoryPresets, EachPresetLeavesItsValuesOnTopOfTheDefaults)
{
    struct Expected
    {
        const char* preset;
        std::vector<float> partials; // stored values after snapping to the 0.0001 interval
        std::vector<std::pair<const char*, float>> others;
    };
    const Expected presets[] = {
        { "Pure Sine", { 1.0f }, {} },
        { "Sawtooth",
          { 1.0f, 0.5f, 0.3333f, 0.25f, 0.2f, 0.1667f, 0.1429f, 0.125f, 0.1111f, 0.1f, 0.0909f, 0.0833f, 0.0769f,
            0.0714f, 0.0667f, 0.0625f },
          {} },
        { "Square",
          { 1.0f, 0.0f, 0.3333f, 0.0f, 0.2f, 0.0f, 0.1429f, 0.0f, 0.1111f, 0.0f, 0.0909f, 0.0f, 0.0769f, 0.0f, 0.0667f,
            0.0f },
          {} },
        { "Organ",
          { 1.0f, 0.85f, 0.6f, 0.45f, 0.2f, 0.3f, 0.0f, 0.25f },
          { { "ampSustain", 1.0f }, { "ampRelease", 0.08f } } },
        { "Morph Pad",
          { 1.0f, 0.5f, 0.3f, 0.2f, 0.12f, 0.08f },
          { { "frameBSource", 2.0f },
            { "scanPosition", 0.15f },
            { "scanLfoRate", 0.25f },
            { "scanLfoDepth", 0.7f },
            { "ampAttack", 0.6f },
            { "ampDecay", 1.0f },
            { "ampSustain", 0.85f },
            { "ampRelease", 1.2f } } },
        { "Lo-Fi Bells",
          { 1.0f, 0.2f, 0.0f, 0.6f, 0.0f, 0.3f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f, 0.25f },
          { { "spectralDecay", 0.6f },
            { "bitDepth", 3.0f },
            { "velToDecay", 0.3f },
            { "ampAttack", 0.002f },
            { "ampDecay", 1.5f },
            { "ampSustain", 0.0f },
            { "ampRelease", 1.0f } } },
    };

    for (const auto& expected : presets)
    {
        SCOPED_TRACE (expected.preset);
        KestruneAudioProcessor processor;
        KestruneAudioProcessor fresh;
        // Start from something else entirely so that the reset shows.
        processor.applyFactoryPreset ("Lo-Fi Bells");
        setValue (processor, "modDecay", 4.0f);
        setValue (processor, "scanEnvAmount", -0.5f);

        processor.applyFactoryPreset (expected.preset);

        auto want = snapshot (fresh);
        for (int k = 1; k <= 16; ++k)
            want["partial" + juce::String (k)] = 0.0f;
        for (size_t i = 0; i < expected.partials.size(); ++i)
            want[Kestrune::ParamIDs::partials[i]] = expected.partials[i];
        for (const auto& [id, value] : expected.others)
            want[id] = value;
        const auto got = snapshot (processor);
        for (const auto& [id, value] : want)
            EXPECT_NEAR (got.at (id), value, 1.0e-6f) << id;
    }
}

TEST (FactoryPresets, ResetsEveryParameterThenSetsThePresetsOwnWithOneGestureEach)
{
    KestruneAudioProcessor processor;
    GestureRecorder recorder (processor);
    processor.applyFactoryPreset ("Lo-Fi Bells");

    auto expected = resetTriples (processor);
    const auto own =
        triplesFor ({ "partial1", "partial2",   "partial3",  "partial4",  "partial5",   "partial6",  "partial7",
                      "partial8", "partial9",   "partial10", "partial11", "partial12",  "partial13", "spectralDecay",
                      "bitDepth", "velToDecay", "ampAttack", "ampDecay",  "ampSustain", "ampRelease" });
    expected.insert (expected.end(), own.begin(), own.end());
    EXPECT_EQ (recorder.events, expected);

    const auto first = recorder.events;
    recorder.events.clear();
    processor.applyFactoryPreset ("Lo-Fi Bells");
    EXPECT_EQ (recorder.events, first) << "applying twice gives the same gestures";
}

TEST (FactoryPresets, UnknownNamesOnlyReset)
{
    for (auto* name : { "sawtooth", "Organ ", "", "Init" })
    {
        KestruneAudioProcessor processor;
        processor.applyFactoryPreset ("Morph Pad");
        GestureRecorder recorder (processor);
        processor.applyFactoryPreset (name);

        KestruneAudioProcessor fresh;
        EXPECT_TRUE (sameValues (snapshot (processor), snapshot (fresh))) << name;
        EXPECT_EQ (recorder.events, resetTriples (processor)) << name;
    }
}
} // namespace
