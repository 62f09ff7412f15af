/*
 * Renders three factory presets through the processor and through ReferenceNote, a one-voice model
 * built from the straightforward wavetable routines and JUCE's ADSR and SmoothedValue. Every
 * sample of both output channels must match bit for bit over 1.5 s held and 1.5 s released.
 * ReferenceNote reads parameter values through the harness when it is built and again in each
 * block. renderBlock must be called once per processor block, with flags that mark the block where
 * the processor saw the note start or the key release.
 */
#include "ParamIDs.h"
#include "ProcessorHarness.h"
#include "StraightforwardWavetable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace ID = Kestrune::ParamIDs;

// The harness renders with the same rate and block size, and every block-rate step in the model
// depends on them.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

// One note of a lesson rendered from the formulas alone: a block-rate scan LFO, one voice whose table is
// rebuilt point by point, and the per-sample read, quantiser, envelopes and velocity.
class ReferenceNote
{
public:
    // raw captures the harness by reference, so the harness must outlive the model.
    ReferenceNote (const ProcessorHarness& h, int note, float noteVelocity)
        : raw ([&h] (const char* id) { return h.raw (id); })
    {
        // Frame A takes the user partial levels unchanged.
        for (std::size_t k = 0; k < 16; ++k)
        {
            spectrum.frameA[k] = raw (ID::partials[k]);
            const int harmonic = static_cast<int> (k) + 1;
            const bool odd = harmonic % 2 == 1;
            const auto inverse = [] (int m) { return 1.0f / static_cast<float> (m); };
            // Frame B depends on the source choice. 0 keeps only the fundamental. 1 gives 1/h. 2
            // gives 1/h on odd harmonics. Otherwise odd harmonics get 1/((h+1)/2): harmonic 3 gets
            // 1/2 and harmonic 5 gets 1/3.
            switch (static_cast<int> (raw (ID::frameBSource)))
            {
            case 0:
                spectrum.frameB[k] = harmonic == 1 ? 1.0f : 0.0f;
                break;
            case 1:
                spectrum.frameB[k] = inverse (harmonic);
                break;
            case 2:
                spectrum.frameB[k] = odd ? inverse (harmonic) : 0.0f;
                break;
            default:
                spectrum.frameB[k] = odd ? inverse ((harmonic + 1) / 2) : 0.0f;
                break;
            }
        }
        // Maps the bitDepth choice index to a bit count, with 0 meaning the quantiser is off.
        const int bitsByChoice[] = { 0, 12, 10, 8, 6, 4, 2 };
        bits = bitsByChoice[static_cast<int> (raw (ID::bitDepth))];

        // Equal temperament with note 69 at 440 Hz; note 60 comes to about 261.63 Hz.
        const double frequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        increment = static_cast<float> (frequency / sampleRate);
        // Harmonics are limited to those below half the sample rate. For note 60, 22050 / 261.63 ≈
        // 84, which is capped at 16.
        spectrum.maxPartials = std::min (16, static_cast<int> (std::floor (sampleRate * 0.5 / frequency)));
        velocity = noteVelocity;

        amp.setSampleRate (sampleRate);
        amp.setParameters ({ raw (ID::ampAttack), raw (ID::ampDecay), raw (ID::ampSustain), raw (ID::ampRelease) });
        mod.setSampleRate (sampleRate);
        mod.setParameters ({ raw (ID::modAttack), raw (ID::modDecay), raw (ID::modSustain), raw (ID::modRelease) });
        // The scan moves in a 0.02 s ramp toward each new target.
        scanSmoother.reset (sampleRate, 0.02);
    }

    // One block with the key down (starting the note on the first block) or released at its start.
    void renderBlock (float* out, bool startsNote, bool releasesKey)
    {
        // The LFO value is taken at the block's start, then the phase advances by rate × 256 /
        // 44100, which is about 0.00145 per block at 0.25 Hz.
        const float lfo = std::sin (6.2831855f * lfoPhase);
        const float scanBase = raw (ID::scanLfoDepth) * lfo + raw (ID::scanPosition);
        const float p =
            lfoPhase + static_cast<float> (static_cast<double> (raw (ID::scanLfoRate)) * blockSize / sampleRate);
        lfoPhase = p - std::floor (p);
        const float envAmount = raw (ID::scanEnvAmount);

        // On the first block, the scan jumps straight to the clamped base value and the table is
        // built before both envelopes start.
        if (startsNote)
        {
            spectrum.scan = juce::jlimit (0.0f, 1.0f, scanBase);
            scanSmoother.setCurrentAndTargetValue (spectrum.scan);
            straightforward::rebuild (spectrum, levels, table);
            amp.noteOn();
            mod.noteOn();
        }
        if (releasesKey)
        {
            amp.noteOff();
            mod.noteOff();
        }

        // The LFO has already advanced, so it keeps moving through blocks that are silent once the
        // amp envelope has ended.
        std::fill (out, out + blockSize, 0.0f);
        if (! amp.isActive())
            return;

        // The target uses the modulation envelope's last sample from the previous block, so
        // modulation of the scan lags by one block.
        scanSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, modValue * envAmount + scanBase));
        // skip advances the smoother by the whole block and returns its value at the block's end.
        const float scan = scanSmoother.skip (blockSize);
        bool dirty = false;
        // The table is rebuilt only when the scan moves by more than 0.0001.
        if (std::abs (scan - spectrum.scan) > 0.0001f)
        {
            spectrum.scan = scan;
            dirty = true;
        }
        spectrum.decayCoefficient =
            std::max (0.0f, (raw (ID::velToDecay) * velocity + raw (ID::spectralDecay)) * 0.35f);
        if (spectrum.decayCoefficient > 0.0f && spectrum.decayProgress < 1.0f)
        {
            dirty = true;
            // Each 256-sample block adds 256 / 88200 ≈ 0.0029 of progress, so progress reaches 1
            // after about 345 blocks, or 2 s.
            spectrum.decayProgress =
                std::min (1.0f, spectrum.decayProgress + static_cast<float> (blockSize) / (2.0f * 44100.0f));
        }
        if (dirty) // blocks of 256 samples are longer than the 5 ms between rebuilds
            straightforward::rebuild (spectrum, levels, table);

        // The quantiser step is 1 / 2^(bits - 1); at 8 bits, samples round to multiples of 1/128.
        const float scale = std::exp2 (static_cast<float> (bits - 1));
        for (int i = 0; i < blockSize; ++i)
        {
            // The read uses linear interpolation over 2048 points, and the point after 2047 wraps
            // to 0.
            const float t = phase * 2048.0f;
            const int j = static_cast<int> (t);
            const float a = table[static_cast<std::size_t> (j % 2048)];
            const float b = table[static_cast<std::size_t> ((j + 1) % 2048)];
            float w = a + (b - a) * (t - static_cast<float> (j));
            if (bits > 0)
                w = std::round (w * scale) * (1.0f / scale);
            const float e = amp.getNextSample();
            // modValue ends the block holding the last modulation sample, which the next block's
            // scan target uses.
            modValue = mod.getNextSample();
            out[i] = (e * w) * velocity;
            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
    }

private:
    std::function<float (const char*)> raw;
    // Carries the scan and the decay progress from block to block.
    straightforward::Spectrum spectrum;
    straightforward::Levels levels {};
    straightforward::Table table {};
    int bits = 0;
    float increment = 0.0f, phase = 0.0f, velocity = 1.0f, lfoPhase = 0.0f, modValue = 0.0f;
    juce::ADSR amp, mod;
    juce::SmoothedValue<float> scanSmoother;
};

TEST (LessonRendering, MatchesTheReferenceRenderingSampleBySample)
{
    for (const char* lesson : { "Lo-Fi Bells", "Morph Pad", "Organ" })
    {
        ProcessorHarness h (sampleRate, blockSize);
        h.processor.applyFactoryPreset (lesson);
        h.set (ID::scanEnvAmount, 0.4f); // lets the modulation envelope move the scan as well

        const juce::uint8 velocityByte = 100;
        // The velocity is converted from the same byte that the harness sends with the note, 100 /
        // 127.
        ReferenceNote reference (h, 60, juce::MidiMessage::noteOn (1, 60, velocityByte).getFloatVelocity());
        std::vector<float> expected (blockSize);
        const juce::ScopedNoDenormals sameFloatModeAsTheAudioThread;

        const int heldBlocks = 260, totalBlocks = 520; // 1.5 s held, then 1.5 s of release
        float loudest = 0.0f;
        for (int block = 0; block < totalBlocks; ++block)
        {
            // The processor gets the note events before the block is rendered, matching the flags
            // passed to the model for that block.
            if (block == 0)
                h.noteOn (60, velocityByte);
            if (block == heldBlocks)
                h.noteOff (60);
            const auto& out = h.process();
            reference.renderBlock (expected.data(), block == 0, block == heldBlocks);

            // The same single-precision operations in the same order give the same bits; any reordering
            // (of the gain factors, the decay terms, the quantiser) moves some sample by at least one ulp.
            for (int i = 0; i < blockSize; ++i)
            {
                loudest = std::max (loudest, std::abs (expected[static_cast<std::size_t> (i)]));
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (out.getSample (ch, i), expected[static_cast<std::size_t> (i)])
                        << lesson << ", block " << block << ", sample " << i << ", channel " << ch;
            }
        }
        // Ensures the match is not between two silent renders.
        EXPECT_GT (loudest, 0.1f) << lesson;
    }
}
} // namespace
