/*
 * Renders one note from a wavetable built from two sets of sixteen harmonic levels blended by a
 * scan position. The processor calls prepareVoice while no block runs, then setVoiceParameters
 * once per block before the synthesiser calls startNote, stopNote and renderNextBlock. Anything
 * that changes the spectrum only sets tableDirty; renderNextBlock rebuilds the table once
 * tableUpdateInterval samples have passed since the last rebuild. The voice clears its own note
 * once the amplitude envelope goes idle.
 */
#include "AdditiveVoice.h"

#include "AdditiveSound.h"
#include "FastSin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Shared by every voice of every processor in the process: the voice started last holds the largest value.
std::atomic<std::uint64_t> noteOnCounter { 0 };

bool sameEnvelope (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b) noexcept
{
    return a.attack == b.attack && a.decay == b.decay && a.sustain == b.sustain && a.release == b.release;
}

float clampUnit (float value) noexcept
{
    return juce::jlimit (0.0f, 1.0f, value);
}
} // namespace

AdditiveVoice::AdditiveVoice() = default;
AdditiveVoice::~AdditiveVoice() = default;

bool AdditiveVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<AdditiveSound*> (sound) != nullptr;
}

void AdditiveVoice::startNote (int midiNoteNumber, float newVelocity, juce::SynthesiserSound*, int)
{
    // Equal temperament from A4: note 69 gives 440 Hz, note 81 gives 880 Hz, and the phase
    // increment is 440 / 44100 ≈ 0.00998 cycles per sample.
    frequency = 440.0 * std::pow (2.0, (midiNoteNumber - 69) / 12.0);
    phaseIncrement = static_cast<float> (frequency / sampleRate);
    velocity = clampUnit (newVelocity);
    phase = 0.0f;
    decayProgress = 0.0f;

    // At 44100 Hz, note 81 gives floor (22050 / 880) = 25, capped to 16, while 3520 Hz gives 6;
    // the max with 1 keeps a zero frequency from dividing by zero.
    const double partialsBelowNyquist = std::floor (sampleRate * 0.5 / std::max (frequency, 1.0));
    maxPartials =
        static_cast<int> (juce::jlimit (0.0, static_cast<double> (Kestrune::numHarmonics), partialsBelowNyquist));

    // Adding one after the fetch makes the first note 1, so 0 marks a voice that has never
    // started.
    noteOrder = noteOnCounter.fetch_add (1) + 1;

    modEnvValue = 0.0f;
    const float startScan = clampUnit (modEnvValue * scanEnvAmount + scanBase);
    scanSmoother.setCurrentAndTargetValue (startScan);
    lastScan = startScan;

    // decayProgress is 0 here, so every decay factor in this rebuild is 1 whatever coefficient the
    // previous note left.
    rebuildWavetable (startScan);
    samplesSinceTableUpdate = 0;

    releasing = false;
    applyEnvelopeParameters();
    ampEnv.noteOn();
    modEnv.noteOn();
}

void AdditiveVoice::stopNote (float, bool allowTailOff)
{
    // A tail-off keeps the note assigned; renderNextBlock clears it when the release has run out.
    if (allowTailOff)
    {
        releasing = true;
        ampEnv.noteOff();
        modEnv.noteOff();
        return;
    }

    clearCurrentNote();
    releasing = false;
    ampEnv.reset();
    modEnv.reset();
}

void AdditiveVoice::pitchWheelMoved (int) {}

void AdditiveVoice::controllerMoved (int, int) {}

void AdditiveVoice::prepareVoice (double newSampleRate)
{
    setCurrentPlaybackSampleRate (newSampleRate);
    sampleRate = newSampleRate;

    fastSin (0.0f);
    Kestrune::harmonicSineRow (1);

    ampEnv.setSampleRate (newSampleRate);
    ampEnv.setParameters (ampParams);
    modEnv.setSampleRate (newSampleRate);
    modEnv.setParameters (modParams);

    releasing = false;
    appliedAmpParams = ampParams;
    appliedModParams = modParams;

    scanSmoother.reset (newSampleRate, 0.02);

    // 0.005 s held in single precision, as every other time constant of the voice.
    const double rebuildSpacingSeconds = static_cast<double> (0.005f);
    // At 44100 Hz, 44100 × 0.005f is just under 220.5, so the interval is 220 samples; the floor
    // of 1 keeps a very low rate from giving 0.
    tableUpdateInterval = std::max (1, static_cast<int> (std::lround (newSampleRate * rebuildSpacingSeconds)));
    // A full interval already counted lets the first dirty block rebuild at once.
    samplesSinceTableUpdate = tableUpdateInterval;

    wavetable.fill (0.0f);
    tableDirty = true;
}

void AdditiveVoice::setVoiceParameters (const Levels& frameA, const Levels& frameB, float newScanBase,
                                        float newScanEnvAmount, float newSpectralDecay, float newVelToDecay,
                                        int newBits, const juce::ADSR::Parameters& newAmpParams,
                                        const juce::ADSR::Parameters& newModParams)
{
    // Identical bytes mean nothing changed (a rebuild from the same levels would give the same table):
    // most blocks stop here.
    const bool levelsUnchanged = std::memcmp (frameA.data(), levelsA.data(), sizeof (Levels)) == 0 &&
                                 std::memcmp (frameB.data(), levelsB.data(), sizeof (Levels)) == 0;

    if (! levelsUnchanged)
    {
        // Only entries that compare unequal are copied: a change between +0 and -0 fails the byte
        // test but sets nothing here, while a NaN never compares equal and marks the table dirty.
        for (size_t k = 0; k < levelsA.size(); ++k)
        {
            if (! (frameA[k] == levelsA[k]))
            {
                levelsA[k] = frameA[k];
                tableDirty = true;
            }
            if (! (frameB[k] == levelsB[k]))
            {
                levelsB[k] = frameB[k];
                tableDirty = true;
            }
        }
    }

    scanBase = newScanBase;
    scanEnvAmount = newScanEnvAmount;
    spectralDecay = newSpectralDecay;
    velToDecay = newVelToDecay;
    bits = newBits;

    ampParams = newAmpParams;
    modParams = newModParams;

    // A release keeps its rate; the next note picks the new settings up.
    if (releasing)
        return;

    applyEnvelopeParameters();
}

void AdditiveVoice::applyEnvelopeParameters() noexcept
{
    if (! sameEnvelope (ampParams, appliedAmpParams))
    {
        ampEnv.setParameters (ampParams);
        appliedAmpParams = ampParams;
    }
    if (! sameEnvelope (modParams, appliedModParams))
    {
        modEnv.setParameters (modParams);
        appliedModParams = modParams;
    }
}

void AdditiveVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (! ampEnv.isActive())
        return;

    // The target uses the modulation envelope's last sample from the previous block, and skip
    // moves the smoother to its end-of-block value, so the scan changes once per block; steps
    // under 0.0001 are ignored.
    scanSmoother.setTargetValue (clampUnit (modEnvValue * scanEnvAmount + scanBase));
    const float scan = scanSmoother.skip (numSamples);
    if (std::abs (scan - lastScan) > 0.0001f)
    {
        lastScan = scan;
        tableDirty = true;
    }

    // With velocity 1, velToDecay 0.5 and spectralDecay 0.5 the coefficient is 0.35; a negative
    // sum gives 0, which turns the decay off.
    decayCoefficient = std::max (0.0f, (velToDecay * velocity + spectralDecay) * 0.35f);
    if (! (decayCoefficient == lastDecayCoefficient))
    {
        lastDecayCoefficient = decayCoefficient;
        if (decayProgress > 0.0f)
            tableDirty = true;
    }
    // While decay is on, progress climbs to 1 over two seconds: at 44100 Hz a 512-sample block
    // adds 512 / 88200 ≈ 0.0058.
    if (decayCoefficient > 0.0f && decayProgress < 1.0f)
    {
        tableDirty = true;
        const float decaySpan = 2.0f * static_cast<float> (sampleRate);
        decayProgress = std::min (1.0f, decayProgress + static_cast<float> (numSamples) / decaySpan);
    }

    // The counter stops once it reaches the interval, so it cannot overflow while the table stays
    // clean.
    if (samplesSinceTableUpdate < tableUpdateInterval)
        samplesSinceTableUpdate += numSamples;
    if (tableDirty && samplesSinceTableUpdate >= tableUpdateInterval)
    {
        rebuildWavetable (lastScan);
        samplesSinceTableUpdate = 0;
    }

    // bits 0 turns quantising off; with bits 8 the scale is 128, so each sample is rounded to a
    // multiple of 1/128.
    const bool quantise = bits >= 1;
    const float scale = quantise ? std::exp2 (static_cast<float> (bits - 1)) : 1.0f;
    const float inverse = 1.0f / scale;
    const int numChannels = outputBuffer.getNumChannels();

    for (int i = 0; i < numSamples; ++i)
    {
        const float t = phase * static_cast<float> (Kestrune::wavetableSize);
        const int j = static_cast<int> (t);
        const float a = wavetable[static_cast<size_t> (j & Kestrune::wavetableMask)];
        const float b = wavetable[static_cast<size_t> ((j + 1) & Kestrune::wavetableMask)];
        float w = a + (b - a) * (t - static_cast<float> (j));

        if (quantise)
            w = std::round (w * scale) * inverse;

        const float e = ampEnv.getNextSample();
        modEnvValue = modEnv.getNextSample();

        const float x = (e * w) * velocity;
        for (int channel = 0; channel < numChannels; ++channel)
            outputBuffer.addSample (channel, startSample + i, x);

        phase += phaseIncrement;
        if (phase >= 1.0f)
        {
            phase -= 1.0f;
            // Only a note above the sample rate steps by a whole cycle or more; keep its phase small so
            // that the table index stays representable.
            if (phase >= 1.0f)
                phase -= std::floor (phase);
        }
    }

    // Clearing the note makes the voice free for the synthesiser again.
    if (! ampEnv.isActive())
    {
        clearCurrentNote();
        releasing = false;
    }
}

void AdditiveVoice::rebuildWavetable (float scan) noexcept
{
    constexpr float pi = juce::MathConstants<float>::pi;
    const int n = maxPartials;
    float sum = 0.0f;

    for (int k = 0; k < Kestrune::numHarmonics; ++k)
    {
        const auto index = static_cast<size_t> (k);
        const int h = k + 1;
        const float morph = levelsA[index] + (levelsB[index] - levelsA[index]) * scan;
        // At full progress with coefficient 0.35, harmonic 16 (k = 15) keeps exp (-5.25) ≈ 0.005
        // of its level while the fundamental keeps all of it.
        const float decay =
            decayCoefficient > 0.0f ? std::exp ((static_cast<float> (k) * -decayCoefficient) * decayProgress) : 1.0f;

        // The top two harmonics within the limit fade on a raised cosine: with n = 6, harmonic 5
        // gets 0.5 and harmonic 6 gets 0, and every harmonic above n is 0; the h > 1 test keeps
        // the fundamental at full level.
        float taper = 1.0f;
        if (h > n)
            taper = 0.0f;
        else if (h > 1 && h > n - 2)
            taper = (1.0f + std::cos (static_cast<float> (h - n + 2) * pi / 2.0f)) / 2.0f;

        const float level = (decay * morph) * taper;
        partialLevels[index] = level;
        sum += level;
    }

    // Sums of 1 or less are left as they are: sixteen levels of 1 at n = 16 sum to 14.5 after the
    // taper, giving norm ≈ 0.069.
    const float norm = 1.0f / std::max (sum, 1.0f);

    Kestrune::sumHarmonicRows (partialLevels.data(), norm, wavetable.data());

    tableDirty = false;
}
