/*
 * Checks one additive voice through VoiceHarness: settings go in with set, a note begins with
 * start, and render returns the next samples. Between calls the tests read the voice's partial
 * levels, wavetable, allowed harmonic count and envelope state. They cover pitch, the harmonic
 * limit and its taper, normalisation, bit-exact agreement with the straightforward reference,
 * spectral decay, rebuild cadence, the scan glide and threshold, the quantiser, envelopes and note
 * order. Most tests call set before start because the voice reads its scan and spectrum when the
 * note starts.
 */
#include "StraightforwardWavetable.h"
#include "VoiceHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>

namespace
{
// Value-initialised levels, so every harmonic except the first is zero.
AdditiveVoice::Levels firstHarmonicOnly (float level = 1.0f)
{
    AdditiveVoice::Levels levels {};
    levels[0] = level;
    return levels;
}

// Compares raw bytes rather than values, so the voice must match the reference exactly, with no
// tolerance.
bool sameBits (const float* a, const float* b, std::size_t count)
{
    return std::memcmp (a, b, count * sizeof (float)) == 0;
}

// The frequency from the first and the last rising zero crossing of a second of a pure sine, each placed
// between its two samples: far finer than the tenth of a cent allowed.
TEST (AdditiveVoice, PlaysTheEqualTemperedPitchOfTheNote)
{
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        for (int note : { 21, 45, 57, 60, 69, 81, 100 })
        {
            VoiceHarness h (sampleRate);
            VoiceSettings s;
            s.frameA = s.frameB = firstHarmonicOnly();
            h.set (s);
            h.start (note);
            const int length = static_cast<int> (sampleRate);
            const float* out = h.render (length);

            double first = -1.0, last = -1.0;
            // Starts at -1 so that n rising crossings count as n - 1 whole cycles between the
            // first and the last.
            int cycles = -1;
            for (int i = 1; i < length; ++i)
            {
                if (out[i - 1] < 0.0f && out[i] >= 0.0f)
                {
                    // Linear interpolation of the crossing: samples -0.2 then 0.6 put it 0.2 / 0.8
                    // = 0.25 past sample i - 1.
                    last = (i - 1) + static_cast<double> (out[i - 1]) / static_cast<double> (out[i - 1] - out[i]);
                    first = first < 0.0 ? last : first;
                    ++cycles;
                }
            }
            ASSERT_GT (cycles, 10);
            // Whole cycles divided by their span in seconds.
            const double measuredHz = cycles * sampleRate / (last - first);
            const double expectedHz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
            // The deviation in cents, which must lie within 0.1.
            EXPECT_NEAR (1200.0 * std::log2 (measuredHz / expectedHz), 0.0, 0.1)
                << "note " << note << " at " << sampleRate << " Hz";
        }
    }
}

TEST (AdditiveVoice, AllowsOnlyHarmonicsBelowNyquist)
{
    struct Case
    {
        double sampleRate;
        int note;
        int expected;
    };
    // Each expected count is floor(Nyquist / f0), capped at 16. For example, note 100 at 44100 is
    // about 2637 Hz, and 22050 / 2637 is about 8.4, giving 8. Note 127 at 8000 is about 12544 Hz,
    // above the 4000 Hz Nyquist, giving 0.
    for (const auto& c :
         { Case { 44100, 69, 16 }, Case { 44100, 21, 16 }, Case { 44100, 100, 8 }, Case { 44100, 113, 3 },
           Case { 44100, 120, 2 }, Case { 44100, 127, 1 }, Case { 48000, 108, 5 }, Case { 8000, 127, 0 } })
    {
        VoiceHarness h (c.sampleRate);
        h.start (c.note);
        EXPECT_EQ (h.voice.getMaxPartials(), c.expected) << c.sampleRate << " Hz, note " << c.note;
    }
}

TEST (AdditiveVoice, TapersTheTopTwoAllowedHarmonics)
{
    struct Case
    {
        int note;
        int maxPartials;
        std::vector<float> expectedStart; // the rest are 0
    };
    // When all 16 harmonics are allowed, harmonic 15 is halved and harmonic 16 is silenced. With 3
    // allowed the pattern becomes 1, 0.5, 0; with one allowed there is no taper.
    const std::vector<float> sixteen { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.5f, 0 };
    for (const auto& c : { Case { 127, 1, { 1 } }, Case { 120, 2, { 1, 0 } }, Case { 113, 3, { 1, 0.5f, 0 } },
                           Case { 69, 16, sixteen } })
    {
        VoiceHarness h;
        VoiceSettings s;
        s.frameA = s.frameB = allLevels (1.0f);
        h.set (s);
        h.start (c.note);
        ASSERT_EQ (h.voice.getMaxPartials(), c.maxPartials);
        for (std::size_t k = 0; k < 16; ++k)
        {
            const float expected = k < c.expectedStart.size() ? c.expectedStart[k] : 0.0f;
            EXPECT_NEAR (h.voice.getPartialLevels()[k], expected, 1e-6f) << "note " << c.note << " harmonic " << k + 1;
        }
    }
}

TEST (AdditiveVoice, ScalesLoudSpectraDownToSumOneAndKeepsWeakOnes)
{
    VoiceHarness loud;
    VoiceSettings s;
    s.frameA = s.frameB = allLevels (1.0f);
    loud.set (s);
    loud.start (69);
    const auto& levels = loud.voice.getPartialLevels();
    float sum = 0.0f;
    for (float level : levels)
        sum += level;
    // 14 full harmonics plus 0.5 from the taper plus 0 gives 14.5.
    EXPECT_FLOAT_EQ (sum, 14.5f);

    straightforward::Table expected {};
    // A sum above 1 is scaled by its reciprocal. The single-harmonic cases below show that a sum
    // of at most 1, such as 0.25, is left unscaled.
    straightforward::sumHarmonics (levels.data(), 1.0f / 14.5f, expected.data());
    EXPECT_TRUE (sameBits (loud.voice.getWavetable().data(), expected.data(), expected.size()));

    for (float level : { 1.0f, 0.25f })
    {
        VoiceHarness pure;
        s.frameA = s.frameB = firstHarmonicOnly (level);
        pure.set (s);
        pure.start (69);
        const auto& table = pure.voice.getWavetable();
        EXPECT_NEAR (*std::max_element (table.begin(), table.end()), level, 1e-4f);
        EXPECT_NEAR (table[512], level, 1e-4f); // a quarter cycle in
        // A table built from sines starts at exactly zero.
        EXPECT_EQ (table[0], 0.0f);
    }
}

// Random spectra include zeros and, on odd trials, negative levels; both row-sum forms must
// reproduce the straightforward sum bit for bit.
TEST (AdditiveVoice, RowSumGivesTheSameBitsAsThePointByPointForm)
{
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int trial = 0; trial < 40; ++trial)
    {
        straightforward::Levels levels {};
        for (auto& level : levels)
            level = unit (random) < 0.3f ? 0.0f : unit (random) * (trial % 2 == 0 ? 1.0f : -0.7f);
        // A norm in [1/16, 1], the range that dividing by a sum of up to 16 levels would give.
        const float norm = 1.0f / std::max (1.0f, unit (random) * 16.0f);

        straightforward::Table expected {}, ours {}, baseline {};
        straightforward::sumHarmonics (levels.data(), norm, expected.data());
        Kestrune::sumHarmonicRows (levels.data(), norm, ours.data());
        Kestrune::sumHarmonicRowsBaseline (levels.data(), norm, baseline.data());
        ASSERT_TRUE (sameBits (ours.data(), expected.data(), ours.size())) << "trial " << trial;
        ASSERT_TRUE (sameBits (baseline.data(), expected.data(), baseline.size())) << "trial " << trial;
    }
}

TEST (AdditiveVoice, RebuildMatchesTheFormulaBitForBit)
{
    std::mt19937 random (99);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (int trial = 0; trial < 30; ++trial)
    {
        VoiceSettings s;
        for (std::size_t k = 0; k < 16; ++k)
        {
            s.frameA[k] = unit (random) < 0.25f ? 0.0f : unit (random);
            s.frameB[k] = unit (random) < 0.25f ? 0.0f : unit (random);
        }
        s.scanBase = unit (random);
        s.spectralDecay = unit (random);
        s.velToDecay = unit (random);
        const int note = 40 + trial * 2;
        const float velocity = 0.2f + 0.8f * unit (random);

        VoiceHarness h;
        h.set (s);
        h.start (note, velocity);
        h.render (512); // one rebuild with the decay under way

        straightforward::Spectrum spectrum;
        spectrum.frameA = s.frameA;
        spectrum.frameB = s.frameB;
        spectrum.scan = s.scanBase;
        spectrum.maxPartials = h.voice.getMaxPartials();
        // The coefficient is (velToDecay * velocity + spectralDecay) * 0.35, floored at 0. For
        // example, 1, 1 and velocity 1 give 0.7.
        spectrum.decayCoefficient = std::max (0.0f, (s.velToDecay * velocity + s.spectralDecay) * 0.35f);
        // Progress runs over two seconds: after 512 samples at 44100 Hz it is 512 / 88200, about
        // 0.0058.
        spectrum.decayProgress = 512.0f / (2.0f * 44100.0f);

        straightforward::Levels levels {};
        straightforward::Table table {};
        straightforward::rebuild (spectrum, levels, table);
        ASSERT_TRUE (sameBits (h.voice.getPartialLevels().data(), levels.data(), levels.size())) << "trial " << trial;
        ASSERT_TRUE (sameBits (h.voice.getWavetable().data(), table.data(), table.size())) << "trial " << trial;
    }
}

TEST (AdditiveVoice, SpectralDecayReachesItsDepthAfterTwoSecondsAndStays)
{
    VoiceHarness h;
    VoiceSettings s;
    s.frameA = s.frameB = allLevels (1.0f);
    s.spectralDecay = 1.0f;
    s.velToDecay = 1.0f;
    h.set (s);
    h.start (69, 1.0f);

    // 173 calls of 512 samples make 88576 samples, just past the 88200 that two seconds take.
    for (int rendered = 0; rendered < 2 * 44100; rendered += 512)
        h.render (512);
    const auto afterTwoSeconds = h.voice.getPartialLevels();
    for (int i = 0; i < 100; ++i)
        h.render (512);

    for (std::size_t k = 0; k < 14; ++k)
    {
        // At full progress the coefficient (1 * 1 + 1) * 0.35 = 0.7 gives harmonic k + 1 the level
        // exp(-0.7k). Only the first 14 harmonics are checked, because 15 and 16 carry the taper.
        const float expected = std::exp (-0.7f * static_cast<float> (k));
        EXPECT_NEAR (afterTwoSeconds[k], expected, expected * 1e-5f) << "harmonic " << k + 1;
        // Exact equality after 100 further calls shows that progress stops at its end instead of
        // deepening the decay.
        EXPECT_EQ (h.voice.getPartialLevels()[k], afterTwoSeconds[k]) << "harmonic " << k + 1;
    }
    EXPECT_EQ (afterTwoSeconds[0], 1.0f);
    EXPECT_NEAR (afterTwoSeconds[1], 0.497f, 0.0005f);
    EXPECT_NEAR (afterTwoSeconds[13], 0.00011f, 0.000005f);
}

TEST (AdditiveVoice, RebuildsAtMostOncePerFiveMilliseconds)
{
    struct Case
    {
        double sampleRate;
        int interval;
    };
    // The interval is floor(0.005 * rate): 44100 gives 220.5, which floors to 220, and 88200 gives
    // 441.
    for (const auto& c : { Case { 44100, 220 }, Case { 48000, 240 }, Case { 88200, 441 }, Case { 96000, 480 } })
    {
        VoiceHarness h (c.sampleRate);
        EXPECT_EQ (h.voice.getTableUpdateInterval(), c.interval) << c.sampleRate;
    }

    // The decay keeps the table dirty, so the interval alone sets the cadence, counted in whole calls.
    for (int callSize : { 64, 512 })
    {
        VoiceHarness h;
        VoiceSettings s;
        s.frameA = s.frameB = allLevels (1.0f);
        s.spectralDecay = 1.0f;
        h.set (s);
        h.start (60);
        std::vector<int> rebuildCalls;
        for (int call = 1; call <= 12; ++call)
        {
            // Harmonic 2 is watched because harmonic 1 has decay exponent 0 and never changes.
            const float before = h.voice.getPartialLevels()[1];
            h.render (callSize);
            if (h.voice.getPartialLevels()[1] != before)
                rebuildCalls.push_back (call);
        }
        // With 64-sample calls, a rebuild needs 220 samples, which takes 4 calls (256 samples), so
        // rebuilds fall on calls 4, 8 and 12. Each 512-sample call alone exceeds 220, so every
        // call rebuilds.
        const std::vector<int> expected =
            callSize == 64 ? std::vector<int> { 4, 8, 12 } : std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
        EXPECT_EQ (rebuildCalls, expected) << callSize << "-sample calls";
    }
}

TEST (AdditiveVoice, ScanGlidesOverTwentyMilliseconds)
{
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        VoiceHarness h (sampleRate);
        VoiceSettings s;
        // With frame A at 1 and frame B at 0, harmonic 1 equals 1 - scan, so its level traces the
        // glide directly.
        s.frameA = firstHarmonicOnly();
        s.frameB = {};
        h.set (s);
        // The note starts at scan 0, and only the later change to 1 glides.
        h.start (60);
        s.scanBase = 1.0f;
        h.set (s);

        const int rampLength = static_cast<int> (std::floor (0.02 * sampleRate)); // 882 and 960
        h.render (rampLength / 2);
        // Halfway through the ramp the scan is 0.5.
        EXPECT_NEAR (h.voice.getPartialLevels()[0], 0.5f, 1e-4f) << sampleRate;
        h.render (rampLength / 2);
        EXPECT_NEAR (h.voice.getPartialLevels()[0], 0.0f, 1e-6f) << sampleRate;
    }
}

TEST (AdditiveVoice, IgnoresScanMovesOfAtMostATenThousandth)
{
    VoiceHarness h;
    VoiceSettings s;
    s.frameA = firstHarmonicOnly();
    s.frameB = {};
    s.scanBase = 0.5f;
    h.set (s);
    h.start (60);
    // The start takes scanBase at once, with no glide.
    ASSERT_EQ (h.voice.getPartialLevels()[0], 0.5f);

    // Calls longer than the glide, so each call's scan is exactly its target.
    for (float scan : { 0.50004f, 0.50008f })
    {
        s.scanBase = scan;
        h.set (s);
        h.render (1024);
        EXPECT_EQ (h.voice.getPartialLevels()[0], 0.5f) << scan;
    }
    // 0.50012 lies only 0.00004 from the previous target 0.50008, yet it applies. The threshold is
    // therefore measured from the scan the levels were last built at, 0.5, which is 0.00012 away.
    s.scanBase = 0.50012f;
    h.set (s);
    h.render (1024);
    EXPECT_FLOAT_EQ (h.voice.getPartialLevels()[0], 1.0f - 0.50012f);
}

TEST (AdditiveVoice, QuantiserSnapsSamplesToItsSteps)
{
    struct Case
    {
        int bits;
        float step;
    };
    // The step is 2^(1 - bits): 2 bits gives 0.5, and 12 bits gives 1/2048.
    for (const auto& c :
         { Case { 2, 0.5f }, Case { 4, 0.125f }, Case { 8, 1.0f / 128.0f }, Case { 12, 1.0f / 2048.0f } })
    {
        VoiceHarness h;
        VoiceSettings s;
        s.frameA = s.frameB = allLevels (0.5f);
        s.bits = c.bits;
        h.set (s);
        h.start (57);
        const float* out = h.render (2048);
        std::set<float> distinct;
        for (int i = 0; i < 2048; ++i)
        {
            const float steps = out[i] / c.step;
            ASSERT_EQ (steps, std::round (steps)) << c.bits << " bits, sample " << i;
            ASSERT_LE (std::abs (out[i]), 1.0f);
            distinct.insert (out[i]);
        }
        // More than two distinct values show the waveform survives the quantiser.
        EXPECT_GT (distinct.size(), 2u) << c.bits << " bits";
        if (c.bits == 2)
        {
            for (float v : distinct)
                EXPECT_TRUE (v == -1.0f || v == -0.5f || v == 0.0f || v == 0.5f || v == 1.0f) << v;
        }
    }

    // With bits left at their default, more than half of the 2048 samples fall off the 1/2048
    // grid, so no quantising takes place.
    VoiceHarness off;
    VoiceSettings s;
    s.frameA = s.frameB = allLevels (0.5f);
    off.set (s);
    off.start (57);
    const float* out = off.render (2048);
    int offGrid = 0;
    for (int i = 0; i < 2048; ++i)
        if (out[i] * 2048.0f != std::round (out[i] * 2048.0f))
            ++offGrid;
    EXPECT_GT (offGrid, 1000);
}

TEST (AdditiveVoice, EnvelopeChangesWaitWhileReleasingAndReachHeldNotesAtOnce)
{
    VoiceHarness h;
    VoiceSettings s;
    s.frameA = s.frameB = firstHarmonicOnly();
    // Given in the order attack, decay, sustain, release, as the later sustain and release changes
    // show.
    s.amp = { 0.0f, 0.0f, 1.0f, 1.0f };
    h.set (s);
    h.start (69);
    h.render (512);

    // Held: a new sustain level applies from the next sample.
    s.amp.sustain = 0.5f;
    h.set (s);
    const float* held = h.render (512);
    // A single unit harmonic peaks at 1, so sustain 0.5 gives a peak of 0.5.
    EXPECT_NEAR (*std::max_element (held, held + 512), 0.5f, 1e-3f);

    h.voice.stopNote (0.0f, true);
    // The new settings use a half-second attack and a 0.01 s release. The release already under
    // way must keep its old one-second rate.
    s.amp = { 0.5f, 0.0f, 1.0f, 0.01f };
    h.set (s);
    const float* releasing = h.render (4410);
    // The release keeps its rate: 0.5 falling over one second, so about 0.45 after 0.1 s.
    EXPECT_TRUE (h.voice.isAmpEnvelopeActive());
    EXPECT_NEAR (*std::max_element (releasing + 4000, releasing + 4410), 0.45f, 0.01f);

    // Up to ten further 0.1 s calls, enough for the old release to finish.
    for (int i = 0; i < 10 && h.voice.isAmpEnvelopeActive(); ++i)
        h.render (4410);
    ASSERT_FALSE (h.voice.isAmpEnvelopeActive());

    // The next note starts with the new half-second attack.
    h.start (69);
    const float* attack = h.render (441);
    // Half a second is 22050 samples, so after 441 samples of a linear attack the level is 441 /
    // 22050 = 0.02.
    EXPECT_NEAR (*std::max_element (attack, attack + 441), 441.0f / 22050.0f, 0.002f);
}

TEST (AdditiveVoice, StopWithoutTailOffSilencesAtOnce)
{
    VoiceHarness h;
    h.set (VoiceSettings {});
    h.start (69);
    h.render (256);
    h.voice.stopNote (0.0f, false);
    // Stopping without tail-off ends the envelope at once, and the next block is all zeros.
    EXPECT_FALSE (h.voice.isAmpEnvelopeActive());
    const float* out = h.render (256);
    EXPECT_TRUE (std::all_of (out, out + 256, [] (float x) { return x == 0.0f; }));
}

TEST (AdditiveVoice, NoteAboveTheSampleRateReadsInsideItsSilentTable)
{
    VoiceHarness h (8000.0);
    VoiceSettings s;
    s.frameA = s.frameB = allLevels (1.0f);
    h.set (s);
    // With no allowed harmonics the table is silent. Fifty seconds of phase steps larger than a
    // whole cycle must still give exact zeros.
    h.start (127); // 12.5 kHz: more than a whole cycle per sample
    ASSERT_EQ (h.voice.getMaxPartials(), 0);
    for (int i = 0; i < 50; ++i)
    {
        const float* out = h.render (8000);
        ASSERT_TRUE (std::all_of (out, out + 8000, [] (float x) { return x == 0.0f; }));
    }
    h.voice.stopNote (0.0f, true);
    h.render (8000);
    // With default settings the release ends within the next 8000 samples.
    EXPECT_FALSE (h.voice.isAmpEnvelopeActive());
}

TEST (AdditiveVoice, LaterNotesGetLargerNoteOrders)
{
    VoiceHarness first, second;
    first.start (60);
    second.start (64);
    // The two harnesses hold separate voices, so the order count is shared by all voices and rises
    // by one on each start.
    EXPECT_EQ (second.voice.getNoteOrder(), first.voice.getNoteOrder() + 1);
    first.start (67);
    EXPECT_GT (first.voice.getNoteOrder(), second.voice.getNoteOrder());
}
} // namespace

namespace
{
TEST (AdditiveVoice, ADecayChangeOnAHeldNoteRebuildsOnceTheDecayHasBegun)
{
    struct Case
    {
        int renderedCalls; // of 512 samples before the change
        float newDecay;
        float expectedSecondHarmonic;
    };
    // After about a second (progress one half) the decay is switched off; after three (progress 1) halved.
    for (const auto& c : { Case { 86, 0.0f, 1.0f }, Case { 258, 0.5f, std::exp (-0.175f) } })
    {
        VoiceHarness h;
        VoiceSettings s;
        s.frameA = s.frameB = allLevels (0.05f);
        s.spectralDecay = 1.0f;
        h.set (s);
        h.start (69);
        for (int call = 0; call < c.renderedCalls; ++call)
            h.render (512);
        // Confirms that the decay had already lowered harmonic 2 by more than a tenth, so the case
        // measures a rebuild.
        ASSERT_LT (h.voice.getPartialLevels()[1], 0.05f * 0.9f);

        s.spectralDecay = c.newDecay;
        h.set (s);
        h.render (512);
        EXPECT_NEAR (h.voice.getPartialLevels()[1], 0.05f * c.expectedSecondHarmonic, 1e-6f) << c.newDecay;
    }
}

TEST (AdditiveVoice, AStolenVoiceStartsFromTheUnmodulatedScan)
{
    VoiceHarness h;
    VoiceSettings s;
    s.frameA = firstHarmonicOnly();
    s.frameB = {};
    s.scanEnvAmount = 1.0f;
    // Given as attack, decay, sustain, release. With scanEnvAmount 1, a sustain of 0.8 drives the
    // scan to 0.8, leaving harmonic 1 at 1 - 0.8 = 0.2.
    s.mod = { 0.001f, 0.01f, 0.8f, 0.1f };
    h.set (s);
    h.start (60);
    for (int call = 0; call < 100; ++call) // the modulation envelope holds at 0.8, the scan follows call by call
        h.render (64);
    ASSERT_NEAR (h.voice.getPartialLevels()[0], 0.2f, 1e-3f);

    h.voice.stopNote (0.0f, false); // taken over by the synthesiser
    // Starting again after a hard stop takes scanBase 0, which gives level 1. Neither the old
    // modulation nor a glide carries over.
    h.start (64);
    EXPECT_EQ (h.voice.getPartialLevels()[0], 1.0f);
}

TEST (AdditiveVoice, StartsWithTheScanClampedToItsRange)
{
    struct Case
    {
        float scanBase;
        float firstHarmonic;
    };
    // Frame A holds 1 and Frame B 0.5 on the first harmonic; unclamped, 1.5 would give 0.25 and -0.5 1.25.
    for (const auto& c : { Case { 1.5f, 0.5f }, Case { -0.5f, 1.0f } })
    {
        VoiceHarness h;
        VoiceSettings s;
        s.frameA = firstHarmonicOnly (1.0f);
        s.frameB = firstHarmonicOnly (0.5f);
        s.scanBase = c.scanBase;
        h.set (s);
        h.start (60);
        EXPECT_EQ (h.voice.getPartialLevels()[0], c.firstHarmonic) << c.scanBase;
    }
}

TEST (AdditiveVoice, QuantiserRoundsHalvesAwayFromZero)
{
    // At 1760 Hz, A4 reads the table at exactly its quarter points, the peak among them. The level puts the
    // peak at 0.25: halfway between 0 and 0.5, the two nearest steps of a 2-bit quantiser.
    VoiceHarness h (1760.0);
    VoiceSettings s;
    // Dividing by the table's own value at index 512 makes the built sample there exactly 0.25.
    // The following assertion checks that normalisation left it untouched.
    s.frameA = s.frameB = firstHarmonicOnly (0.25f / Kestrune::harmonicSineRow (1)[512]);
    s.bits = 2;
    h.set (s);
    h.start (69);
    ASSERT_EQ (h.voice.getWavetable()[512], 0.25f) << "the fixture needs a sample exactly halfway between steps";

    const float* out = h.render (4);
    // 0.25 is half a step of 0.5, and it rounds away from zero to one full step.
    EXPECT_EQ (out[1], 0.5f);
}
} // namespace
