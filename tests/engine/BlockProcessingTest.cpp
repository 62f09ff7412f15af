/*
 * Drives KestruneAudioProcessor through ProcessorHarness, which sets parameters, queues notes,
 * processes blocks and reports the playing notes, displayed levels and scope. The tests cover the
 * voice pool and stealing, output gain and its 20 ms smoothing, the Frame B spectra handed to
 * voices, the bit-depth choices, a scan LFO stepping once per block, and cleaning of non-finite
 * samples. They also cover releasing resources, queued UI notes, and the parameter order. The last
 * test checks that NaN automation renders exactly like a held value.
 */
#include "AdditiveSound.h"
#include "ParamIDs.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace ID = Kestrune::ParamIDs;

// Expects every sample of `scaled` to be `gain (i)` times the sample of `reference`, where that is audible.
template <typename Gain>
void expectScaled (const juce::AudioBuffer<float>& scaled, const juce::AudioBuffer<float>& reference, Gain gain,
                   int firstIndex, float tolerance)
{
    // The gain function receives the absolute sample index firstIndex + i, so consecutive blocks
    // share one gain curve.
    for (int ch = 0; ch < reference.getNumChannels(); ++ch)
        for (int i = 0; i < reference.getNumSamples(); ++i)
        {
            const float r = reference.getSample (ch, i);
            // Near-silent samples are skipped, because their ratio would be dominated by rounding.
            if (std::abs (r) > 1e-3f)
            {
                ASSERT_NEAR (scaled.getSample (ch, i) / r, gain (firstIndex + i), tolerance)
                    << "sample " << firstIndex + i;
            }
        }
}

TEST (Processor, HoldsSixteenAdditiveVoicesAndOneSoundWithStealing)
{
    KestruneAudioProcessor processor;
    ASSERT_EQ (processor.synth.getNumVoices(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_NE (dynamic_cast<AdditiveVoice*> (processor.synth.getVoice (i)), nullptr);
    ASSERT_EQ (processor.synth.getNumSounds(), 1);
    EXPECT_NE (dynamic_cast<AdditiveSound*> (processor.synth.getSound (0).get()), nullptr);
    EXPECT_TRUE (processor.synth.isNoteStealingEnabled());
}

TEST (BlockProcessing, SeventeenthNoteStealsAVoice)
{
    ProcessorHarness h;
    // Seventeen notes, 40 to 56, go into one block. The newest, 56, must be among the 16 voices,
    // and no note may sound twice.
    for (int note = 40; note <= 56; ++note)
        h.noteOn (note, 100, note - 40);
    h.process();
    const auto notes = h.playingNotes();
    ASSERT_EQ (notes.size(), 16u);
    EXPECT_NE (std::find (notes.begin(), notes.end(), 56), notes.end());
    EXPECT_EQ (std::set<int> (notes.begin(), notes.end()).size(), 16u);
}

TEST (BlockProcessing, OutputLevelSetsTheGainWithoutAFadeAfterPreparation)
{
    struct Case
    {
        float decibels;
        float gain;
    };
    // The gain is 10^(dB / 20): -6 dB gives about 0.5012 and -59.9 dB about 0.0010116. -60 dB is
    // treated as full silence, not 0.001.
    for (const auto& c :
         { Case { -60.0f, 0.0f }, Case { -59.9f, 0.0010116f }, Case { -6.0f, 0.5011872f }, Case { 0.0f, 1.0f } })
    {
        ProcessorHarness reference;
        ProcessorHarness levelled (44100.0, 512, 2, false);
        levelled.set (ID::outputLevel, c.decibels);
        // The level is set before preparation, so the gain applies from the first sample with no
        // fade.
        levelled.processor.prepareToPlay (44100.0, 512);
        for (auto* h : { &reference, &levelled })
            h->noteOn (69);
        expectScaled (
            levelled.process(), reference.process(), [&] (int) { return c.gain; }, 0, c.gain * 1e-4f);
        if (c.gain == 0.0f)
        {
            EXPECT_EQ (levelled.buffer.getMagnitude (0, 512), 0.0f);
        }
    }
}

TEST (BlockProcessing, OutputLevelChangesFadeLinearlyOverTwentyMilliseconds)
{
    ProcessorHarness reference (44100.0, 128), faded (44100.0, 128);
    // Sustain 1 and one block beforehand make the note steady before the level change.
    for (auto* h : { &reference, &faded })
    {
        h->set (ID::ampSustain, 1.0f);
        h->noteOn (69);
        h->process();
    }
    faded.set (ID::outputLevel, -60.0f);
    // The smoother falls by 1/882 per sample and stops at 0; each block ramps linearly between the
    // smoother's values at its two ends, so the last, partly covered block still fades over its whole length.
    const auto smoothed = [] (int i) { return std::max (0.0f, 1.0f - static_cast<float> (i) / 882.0f); };
    // Block 6 starts at sample 768, where smoothed gives 1 - 768 / 882 = 0.129, and it ends at
    // 896, where smoothed gives 0. The block therefore ramps from 0.129 to 0 across all 128
    // samples, even though the smoother reaches 0 at 882.
    const auto ramp = [&] (int i)
    {
        const int blockStart = i - i % 128;
        const float start = smoothed (blockStart), end = smoothed (blockStart + 128);
        return start + static_cast<float> (i - blockStart) * (end - start) / 128.0f;
    };
    // Nine blocks of 128 are 1152 samples, which carries the check past the 882-sample fade.
    for (int block = 0; block < 9; ++block)
        expectScaled (faded.process(), reference.process(), ramp, block * 128, 1e-4f);
}

TEST (BlockProcessing, HandsTheChosenFrameBSpectrumToTheVoices)
{
    const float taper15 = 0.5f;
    struct Case
    {
        int source;
        std::vector<float> levels; // harmonics 1..16, before the voice's taper of 15 and 16
    };
    const auto series = [] (auto levelOf)
    {
        std::vector<float> v;
        for (int h = 1; h <= 16; ++h)
            v.push_back (levelOf (h));
        return v;
    };
    // Source 0 is the first harmonic alone and source 1 is 1/h. Source 2 uses only odd harmonics
    // at 1/h. Source 3 puts odd harmonics 1, 3, 5 at 1, 1/2, 1/3.
    const std::vector<Case> cases {
        { 0, series ([] (int h) { return h == 1 ? 1.0f : 0.0f; }) },
        { 1, series ([] (int h) { return 1.0f / static_cast<float> (h); }) },
        { 2, series ([] (int h) { return h % 2 == 1 ? 1.0f / static_cast<float> (h) : 0.0f; }) },
        { 3, series ([] (int h) { return h % 2 == 1 ? 1.0f / static_cast<float> ((h + 1) / 2) : 0.0f; }) },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set (ID::partial1, 0.0f);
        // At scan 1, the displayed levels come from Frame B alone.
        h.set (ID::scanPosition, 1.0f);
        h.set (ID::frameBSource, static_cast<float> (c.source));
        h.noteOn (69);
        h.process();
        const auto shown = h.displayLevels();
        for (std::size_t k = 0; k < 16; ++k)
        {
            const float taper = k == 14 ? taper15 : (k == 15 ? 0.0f : 1.0f);
            EXPECT_FLOAT_EQ (shown[k], c.levels[k] * taper) << "source " << c.source << " harmonic " << k + 1;
        }
    }
}

// Each choice gives exactly its own step: every sample on that grid and some sample off the grid twice as coarse.
TEST (BlockProcessing, BitDepthChoiceSetsTheQuantiserSteps)
{
    // Choice index to bits, where 0 means off.
    const int bitsOfChoice[] = { 0, 12, 10, 8, 6, 4, 2 };
    for (int choice = 0; choice < 7; ++choice)
    {
        ProcessorHarness h;
        h.set (ID::bitDepth, static_cast<float> (choice));
        h.set (ID::ampAttack, 0.001f);
        h.set (ID::ampSustain, 1.0f);
        h.set (ID::partial3, 0.6f);
        h.noteOn (57);
        // The first block lets the 1 ms attack pass; only the second is checked.
        h.process();
        const auto& out = h.process();

        const int bits = bitsOfChoice[choice];
        // "Off" is held to the finest grid of all, 12 bits, and must leave it.
        const float step = std::ldexp (1.0f, 1 - (bits > 0 ? bits : 12));
        int onGrid = 0, onCoarserGrid = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float steps = out.getSample (0, i) / step;
            onGrid += steps == std::round (steps) ? 1 : 0;
            onCoarserGrid += steps / 2.0f == std::round (steps / 2.0f) ? 1 : 0;
        }
        if (bits > 0)
        {
            EXPECT_EQ (onGrid, out.getNumSamples()) << "choice " << choice;
            // More than 20 samples off the grid twice as coarse prove that the step is not coarser
            // than expected.
            EXPECT_LT (onCoarserGrid, out.getNumSamples() - 20) << "choice " << choice;
        }
        else
        {
            // Off must leave all but fewer than 100 samples off the 1/2048 grid.
            EXPECT_LT (onGrid, 100) << "choice " << choice;
        }
    }
}

TEST (BlockProcessing, ScanLfoMovesTheMorphOncePerBlock)
{
    ProcessorHarness h (44100.0, 1024);
    h.set (ID::scanLfoRate, 5.0f);
    h.set (ID::scanLfoDepth, 1.0f);
    h.set (ID::frameBSource, 1.0f); // Saw: harmonic 2 at 1/2
    h.noteOn (69);

    const double rate = h.raw (ID::scanLfoRate);
    float phase = 0.0f;
    for (int block = 0; block < 24; ++block)
    {
        // A block without channels renders nothing, but the LFO still moves on.
        const bool silentBlock = block % 5 == 3;
        h.process (1024, silentBlock ? 0 : 2);
        // Each block uses the LFO phase at its start, sin(2π · phase), clamped to [0, 1]. Block 0
        // has phase 0 and scan 0, and the negative half of the cycle also gives 0.
        const float scan = juce::jlimit (0.0f, 1.0f, std::sin (6.2831855f * phase));
        if (! silentBlock)
        {
            // Frame B's harmonic 2 is at 1/2, so the displayed level is 0.5 times the scan.
            EXPECT_NEAR (h.displayLevels()[1], 0.5f * scan, 1e-6f) << "block " << block;
        }
        const float p = phase + static_cast<float> (rate * 1024 / 44100.0);
        // The phase advances by rate * 1024 / 44100 each block and wraps into [0, 1), silent
        // blocks included.
        phase = p - std::floor (p);
    }
}

// A foreign voice that writes non-finite samples; the processor must skip it and clean its output.
struct SpikeVoice : juce::SynthesiserVoice
{
    bool canPlaySound (juce::SynthesiserSound*) override
    {
        // The voice never takes a note, but the synthesiser renders every voice, so its spikes
        // still land in the output.
        return false;
    }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool) override {}
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& out, int start, int num) override
    {
        // Only indices inside [start, start + num) are written, so a block split into several
        // calls places each spike exactly once.
        const auto put = [&] (int channel, int index, float value)
        {
            if (index >= start && index < start + num)
                out.setSample (channel, index, value);
        };
        put (1, 10, std::numeric_limits<float>::quiet_NaN());
        put (0, 20, std::numeric_limits<float>::infinity());
        put (1, 30, -std::numeric_limits<float>::infinity());
    }
};

TEST (BlockProcessing, NonFiniteSamplesLeaveAsZero)
{
    ProcessorHarness h (44100.0, 512, 2, false);
    // Added as a seventeenth voice before the processor is prepared again.
    h.processor.synth.addVoice (new SpikeVoice());
    h.processor.prepareToPlay (44100.0, 512);
    h.noteOn (69);
    const auto& out = h.process();

    EXPECT_EQ (out.getSample (1, 10), 0.0f);
    EXPECT_EQ (out.getSample (0, 20), 0.0f);
    EXPECT_EQ (out.getSample (1, 30), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));

    // The scope averages the two channels. At sample 10 the right channel's NaN has become 0, so
    // the scope holds half the left sample, showing that it reads cleaned output.
    const auto scope = h.newestScope (512);
    EXPECT_NE (out.getSample (0, 10), 0.0f);
    EXPECT_EQ (scope[10], out.getSample (0, 10) * 0.5f);
    EXPECT_EQ (scope[40], (out.getSample (0, 40) + out.getSample (1, 40)) * 0.5f);
    EXPECT_TRUE (h.processor.anyVoiceSounding.load());
}

TEST (BlockProcessing, ReleasingResourcesSilencesAtOnceAndKeepsTheSettings)
{
    ProcessorHarness h;
    h.set (ID::ampRelease, 2.0f);
    h.set (ID::partial2, 0.5f);
    h.noteOn (60);
    h.noteOn (67);
    h.process();
    // Releasing resources stops both notes at once. Preparing again at a new rate and block size
    // yields silence, while the parameter keeps its value and latency stays 0.
    h.processor.releaseResources();
    EXPECT_TRUE (h.playingNotes().empty());

    h.processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (h.process (256).getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (h.raw (ID::partial2), 0.5f);
    EXPECT_EQ (h.processor.getLatencySamples(), 0);
}

TEST (BlockProcessing, EmptyBlocksKeepPageNotesQueued)
{
    ProcessorHarness h;
    // A block of zero samples leaves the queued UI note waiting, and the next full block starts
    // it.
    h.processor.queueUiNote (64, true, 0.8f);
    h.process (0);
    EXPECT_TRUE (h.playingNotes().empty());
    h.process();
    EXPECT_EQ (h.playingNotes(), std::vector<int> { 64 });
}
} // namespace

namespace
{
TEST (BlockParameters, FollowTheHostOrderOfTheParameters)
{
    KestruneAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), static_cast<int> (BlockParameters::count));
    // Each host parameter's ID must match the BlockParameters entry at the same index.
    for (std::size_t i = 0; i < BlockParameters::count; ++i)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (params[static_cast<int> (i)]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), BlockParameters::parameterID (static_cast<BlockParameters::Index> (i)));
    }
}

// A host's automation that passes through NaN must sound as if the parameter had kept its value. (A choice
// parameter turns NaN into its first index itself, so only the float parameters can hand NaN on.)
TEST (BlockProcessing, AutomationThroughNaNRendersAsIfTheValueHeld)
{
    for (std::size_t i = 0; i < BlockParameters::count; ++i)
    {
        const char* id = BlockParameters::parameterID (static_cast<BlockParameters::Index> (i));
        if (i == BlockParameters::frameBSource || i == BlockParameters::bitDepth)
            continue;
        ProcessorHarness steady (44100.0, 256), blipped (44100.0, 256);
        for (auto* h : { &steady, &blipped })
        {
            // These settings engage the LFO, the modulation envelope and the decay, so that more
            // parameters reach the sound.
            h->set (ID::partial2, 0.5f);
            h->set (ID::scanLfoDepth, 0.5f);
            h->set (ID::scanEnvAmount, 0.5f);
            h->set (ID::spectralDecay, 0.5f);
            h->noteOn (60);
            h->noteOn (64, 90, 100);
        }
        auto* parameter = blipped.processor.parameters.getParameter (id);
        // NaN goes in at block 4, and the held value returns at block 9. The note-off at block 16
        // makes the release stage part of the comparison as well.
        const float held = parameter->getValue();
        for (int block = 0; block < 24; ++block)
        {
            if (block == 4)
                parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
            if (block == 9)
                parameter->setValueNotifyingHost (held);
            if (block == 16)
                for (auto* h : { &steady, &blipped })
                    h->noteOff (60);

            const auto& expected = steady.process();
            const auto& actual = blipped.process();
            // Every expected block must be audible, so that an exact match cannot be two silences.
            ASSERT_GT (expected.getMagnitude (0, 256), 0.0f);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < 256; ++s)
                    ASSERT_EQ (actual.getSample (ch, s), expected.getSample (ch, s))
                        << id << ", block " << block << ", sample " << s;
        }
    }
}
} // namespace
