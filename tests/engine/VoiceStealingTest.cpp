/*
 * Checks that AdditiveSynthesiser's findVoiceToSteal picks exactly the voice the base
 * Synthesiser's version would. StealingProbe builds voices that share one envelope and asks both
 * versions with the same sound, channel and note. The test plays seeded random note-ons, note-offs
 * and pedal toggles, and compares the two choices for four notes whenever every voice is busy.
 */
#include "AdditiveSound.h"
#include "AdditiveSynthesiser.h"
#include "AdditiveVoice.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
// Asks our choice and the framework's own for the same situation.
struct StealingProbe : AdditiveSynthesiser
{
    // Every voice gets the same envelope for amp and mod, so the regime's release time decides how
    // long a released voice keeps sounding.
    StealingProbe (int numVoices, float releaseSeconds)
    {
        constexpr double rate = 44100.0;
        for (int i = 0; i < numVoices; ++i)
            addVoice (new AdditiveVoice());
        addSound (new AdditiveSound());
        setNoteStealingEnabled (true);
        setCurrentPlaybackSampleRate (rate);
        const juce::ADSR::Parameters envelope { 0.001f, 0.1f, 0.7f, releaseSeconds };
        for (int i = 0; i < getNumVoices(); ++i)
        {
            // Every voice was added above as an AdditiveVoice, so the cast cannot yield null.
            auto* voice = dynamic_cast<AdditiveVoice*> (getVoice (i));
            voice->prepareVoice (rate);
            voice->setVoiceParameters ({ 1.0f }, { 1.0f }, 0.0f, 0.0f, 0.0f, 0.0f, 0, envelope, envelope);
        }
    }

    // Calls the override through the derived class, while frameworks names the base version
    // explicitly; both use channel 1 and the first sound.
    juce::SynthesiserVoice* ours (int note) const
    {
        return findVoiceToSteal (sounds.getFirst().get(), 1, note);
    }
    juce::SynthesiserVoice* frameworks (int note) const
    {
        return juce::Synthesiser::findVoiceToSteal (sounds.getFirst().get(), 1, note);
    }
    bool allBusy() const
    {
        for (auto* voice : voices)
            if (! voice->isVoiceActive())
                return false;
        return true;
    }
};

// Keys pressed, pressed again while they sound, released, and a sustain pedal: voices held, held by the
// pedal only, releasing, sharing a note, and at times a single note left held among releasing ones. With
// two voices, only protected ones are left at times.
TEST (VoiceStealing, ChoosesExactlyTheVoiceTheFrameworkWould)
{
    struct Regime
    {
        int voices, noteOnWeight, noteOffWeight;
        float releaseSeconds;
    };
    // The weights are for note-on, note-off and the pedal toggle, which always has weight 1. The
    // regimes are balanced, release-heavy with long tails, note-on heavy so voices fill up, and
    // two voices only.
    for (const auto& regime : { Regime { 16, 9, 9, 0.5f }, Regime { 16, 5, 14, 2.0f }, Regime { 16, 12, 6, 0.2f },
                                Regime { 2, 9, 9, 0.5f } })
    {
        StealingProbe synth (regime.voices, regime.releaseSeconds);
        // A fixed seed makes a failing step reproducible.
        std::mt19937 random (7);
        std::uniform_int_distribution<int> noteOf (40, 64);
        std::discrete_distribution<int> actionOf (
            { static_cast<double> (regime.noteOnWeight), static_cast<double> (regime.noteOffWeight), 1.0 });
        juce::AudioBuffer<float> buffer (1, 64);
        int comparisons = 0;
        bool pedal = false;
        for (int step = 0; step < 8000; ++step)
        {
            if (synth.allBusy())
            {
                // Three fixed notes span the range that noteOf draws from, and a fourth note is
                // drawn at random.
                for (int note : { 40, 52, 64, noteOf (random) })
                {
                    ASSERT_EQ (synth.ours (note), synth.frameworks (note))
                        << regime.voices << " voices, release " << regime.releaseSeconds << ", step " << step;
                    ++comparisons;
                }
            }

            juce::MidiBuffer midi;
            switch (actionOf (random))
            {
            case 0:
                midi.addEvent (juce::MidiMessage::noteOn (1, noteOf (random), 0.8f), 0);
                break;
            case 1:
                midi.addEvent (juce::MidiMessage::noteOff (1, noteOf (random)), 0);
                break;
            default:
                pedal = ! pedal;
                // Controller 64 is the sustain pedal: 127 presses it and 0 lifts it.
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, pedal ? 127 : 0), 0);
                break;
            }
            // One 64-sample block per step advances the envelopes, so voices move from held to
            // releasing to free.
            synth.renderNextBlock (buffer, midi, 0, 64);
        }
        // At four comparisons per busy step, this needs over 1000 busy steps out of 8000, so the
        // comparison is not vacuous.
        EXPECT_GT (comparisons, 4000) << regime.voices << " voices, release " << regime.releaseSeconds;
    }
}
} // namespace
