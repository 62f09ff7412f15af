/*
 * Tests applyFactoryPreset on KestruneAudioProcessor. Each preset first returns every parameter to
 * its default, then writes its own values. Each parameter is reported to listeners as one begin,
 * change, end gesture, in parameter order. Replaying those edits later leaves the preset in place.
 * Names that are not presets only reset. setValue, snapshot and sameValues come from the fixture
 * and work by parameter ID; GestureRecorder and EditRecorder listen to the processor and record
 * what a host would be told.
 */
#include "FactoryPresets.h"
#include "ParamIDs.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace kestrune::test;

// Records what the host would see of every parameter change.
struct GestureRecorder : juce::AudioProcessorListener
{
    // One "begin", "change" or "end" entry, followed by the parameter ID, for each callback, in
    // arrival order.
    std::vector<juce::String> events;
    // Held by reference: the recorder registers in its constructor and unregisters in its
    // destructor, so it must not outlive the processor.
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

    // Turns the host index from a callback into the parameter's ID by looking it up in
    // getParameters.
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
    // Required by the listener interface; processor-wide changes are not part of what is compared.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// Builds the expected record for one gesture per parameter: begin, change and end for each
// parameter in turn, in getParameters order.
std::vector<juce::String> tripleForEachParameter (KestruneAudioProcessor& p)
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
    // partials lists values from partial1 upward; partials it does not list are expected to be 0.
    // others names any further parameters the preset sets.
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

    // Each preset gets its own processor, and a fresh processor supplies the defaults to compare
    // against.
    for (const auto& expected : presets)
    {
        SCOPED_TRACE (expected.preset);
        KestruneAudioProcessor processor;
        KestruneAudioProcessor fresh;
        // Start from something else entirely so that the reset shows.
        processor.applyFactoryPreset ("Lo-Fi Bells");
        // modDecay and scanEnvAmount are set off their defaults, so a preset that skipped the
        // reset would leave them behind.
        setValue (processor, "modDecay", 4.0f);
        setValue (processor, "scanEnvAmount", -0.5f);

        processor.applyFactoryPreset (expected.preset);

        // The expected state is built in three layers: all defaults, then all sixteen partials at
        // 0, then the preset's own partials and other values.
        auto want = snapshot (fresh);
        for (int k = 1; k <= 16; ++k)
            want["partial" + juce::String (k)] = 0.0f;
        for (size_t i = 0; i < expected.partials.size(); ++i)
            want[Kestrune::ParamIDs::partials[i]] = expected.partials[i];
        for (const auto& [id, value] : expected.others)
            want[id] = value;
        const auto got = snapshot (processor);
        // want holds every parameter of the fresh snapshot, so parameters the preset does not name
        // are checked against their defaults as well.
        for (const auto& [id, value] : want)
            EXPECT_NEAR (got.at (id), value, 1.0e-6f) << id;
    }
}

TEST (FactoryPresets, SetsEveryParameterOnceWithOneGestureEach)
{
    KestruneAudioProcessor processor;
    GestureRecorder recorder (processor);
    processor.applyFactoryPreset ("Lo-Fi Bells");
    EXPECT_EQ (recorder.events, tripleForEachParameter (processor));

    // The second application changes no value, yet it must still report the full begin, change,
    // end triple for every parameter.
    const auto first = recorder.events;
    recorder.events.clear();
    processor.applyFactoryPreset ("Lo-Fi Bells");
    EXPECT_EQ (recorder.events, first) << "applying twice gives the same gestures";
}

// Hosts may hand a plug-in's edits back to its processing later, from their audio thread, and lose
// some of them on the way: what reaches the parameters last can be any edit of the preset.
TEST (FactoryPresets, WhateverEditsAHostHandsBackThePresetStands)
{
    // Records the host index and normalised value of each change, the form in which a host would
    // hand edits back.
    struct EditRecorder : juce::AudioProcessorListener
    {
        explicit EditRecorder (KestruneAudioProcessor& p)
            : processor (p)
        {
            processor.addListener (this);
        }
        ~EditRecorder() override
        {
            processor.removeListener (this);
        }
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            edits.emplace_back (index, value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        KestruneAudioProcessor& processor;
        std::vector<std::pair<int, float>> edits;
    };

    // Every ordered pair of presets is tried, including a preset applied over itself.
    const auto names = Kestrune::factoryPresetNames();
    for (const auto& from : names)
        for (const auto& to : names)
        {
            SCOPED_TRACE (from + " -> " + to);
            KestruneAudioProcessor processor;
            processor.applyFactoryPreset (from);
            // Moves ampSustain off whatever the first preset set, so the second preset must
            // restore it.
            setValue (processor, "ampSustain", 0.5f);

            std::vector<std::pair<int, float>> edits;
            {
                EditRecorder recorder (processor);
                processor.applyFactoryPreset (to);
                edits = recorder.edits;
            }
            const auto preset = snapshot (processor);

            // Each edit carries the value its parameter is left at (before the parameter snaps it to
            // its steps)...
            const auto& all = processor.getParameters();
            // Gathers every edit whose normalised value differs by more than 1e-4 from the value
            // its parameter holds at the end.
            juce::StringArray stale;
            for (const auto& [index, value] : edits)
                if (std::abs (value - all[index]->getValue()) > 1.0e-4f)
                    stale.add (dynamic_cast<juce::RangedAudioParameter*> (all[index])->getParameterID() + " " +
                               juce::String (value) + " (left at " + juce::String (all[index]->getValue()) + ")");
            EXPECT_TRUE (stale.isEmpty()) << stale.joinIntoString (", ");

            // ...so edits handed back late, in any order, change nothing.
            for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
                all[edit->first]->setValueNotifyingHost (edit->second);
            EXPECT_TRUE (sameValues (snapshot (processor), preset));
        }
}

// Names that differ from a preset only by case or a trailing space, an empty name and "Init" all
// select no preset.
TEST (FactoryPresets, UnknownNamesOnlyReset)
{
    for (auto* name : { "sawtooth", "Organ ", "", "Init" })
    {
        KestruneAudioProcessor processor;
        // Starting from Morph Pad makes a reset visible, since its values differ from the
        // defaults.
        processor.applyFactoryPreset ("Morph Pad");
        // Registered after the first preset, so only the gestures of the unknown name are
        // recorded.
        GestureRecorder recorder (processor);
        processor.applyFactoryPreset (name);

        KestruneAudioProcessor fresh;
        EXPECT_TRUE (sameValues (snapshot (processor), snapshot (fresh))) << name;
        EXPECT_EQ (recorder.events, tripleForEachParameter (processor)) << name;
    }
}
} // namespace
