/*
 * Runs the processor's audio side. prepareToPlay passes the sample rate to the synthesiser and to
 * each voice and sizes the mix buffer. Each processBlock then merges the page's MIDI, hands the
 * block's parameter values to every voice, renders, publishes the newest voice's levels, ramps the
 * output gain, zeroes non-finite samples and feeds a mono mix to the scope.
 */
#include "AdditiveVoice.h"
#include "KestruneAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using Param = BlockParameters;

constexpr float twoPi = 6.2831855f;

// A choice parameter's raw value as an index: nearest integer, halves away from zero, within 0 .. last.
int choiceIndex (float rawValue, int lastIndex) noexcept
{
    // A NaN fails this test too, so it gives 0 like any value up to 0; 7.2 with lastIndex 6 gives
    // 6.
    if (! (rawValue > 0.0f))
        return 0;
    return static_cast<int> (std::min (std::round (rawValue), static_cast<float> (lastIndex)));
}

constexpr AdditiveVoice::Levels frameBLevels (int source) noexcept
{
    AdditiveVoice::Levels levels {};
    for (int h = 1; h <= Kestrune::numHarmonics; ++h)
    {
        const bool odd = h % 2 == 1;
        float level = 0.0f;
        switch (source)
        {
        case 0: // Sine
            level = h == 1 ? 1.0f : 0.0f;
            break;
        case 1: // Saw
            level = 1.0f / static_cast<float> (h);
            break;
        case 2: // Square
            level = odd ? 1.0f / static_cast<float> (h) : 0.0f;
            break;
        default: // Odd: 1/m on harmonic 2m - 1
            // Harmonic 5 is the third odd harmonic: (5 + 1) / 2 = 3, level 1/3.
            level = odd ? 1.0f / static_cast<float> ((h + 1) / 2) : 0.0f;
            break;
        }
        levels[static_cast<size_t> (h - 1)] = level;
    }
    return levels;
}

// Worked out once, not in every block.
constexpr std::array<AdditiveVoice::Levels, 4> frameBSpectra { frameBLevels (0), frameBLevels (1), frameBLevels (2),
                                                               frameBLevels (3) };

constexpr int bitsByChoice[] = { 0, 12, 10, 8, 6, 4, 2 };
} // namespace

void KestruneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    uiMidiCollector.reset (sampleRate);
    // The synthesiser's override also reserves its voice-stealing list for the voices added so
    // far.
    synth.setCurrentPlaybackSampleRate (sampleRate);

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = asAdditiveVoice (synth.getVoice (i)))
            voice->prepareVoice (sampleRate);

    outputGain.reset (sampleRate, 0.02);
    // Starting at the target keeps the first block from ramping from an old gain.
    outputGain.setCurrentAndTargetValue (outputLevelGain());

    // At least one element, so the mix below always has storage.
    monoScratch.assign (static_cast<size_t> (std::max (samplesPerBlock, 1)), 0.0f);
    setLatencySamples (0);
}

void KestruneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    // Cleared first because the voices add into the buffer.
    buffer.clear();

    // An empty block leaves the page's notes queued for the next one (the merge needs at least one sample).
    if (numSamples > 0)
        uiMidiCollector.removeNextBlockOfMessages (midiMessages, numSamples);

    // Values reach the voices before rendering, and the levels are published after it, so the
    // display shows the table this block rebuilt.
    updateVoiceParameters (numSamples);
    synth.renderNextBlock (buffer, midiMessages, 0, numSamples);
    publishVoiceLevels();

    outputGain.setTargetValue (outputLevelGain());
    const float startGain = outputGain.getCurrentValue();
    const float endGain = outputGain.skip (numSamples);
    // The ramp runs from the smoother's value before the skip to its value after, so consecutive
    // blocks join without steps.
    buffer.applyGainRamp (0, numSamples, startGain, endGain);

    // Runs after the gain, so a non-finite sample from any stage leaves as 0.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    if (numChannels == 1)
    {
        appendToScope (buffer.getReadPointer (0), numSamples);
    }
    else if (numChannels > 1)
    {
        // Channels are averaged (0.5 each for stereo); a block longer than the prepared size sends
        // only its first monoScratch.size() samples to the scope.
        const int mixLength = std::min (static_cast<int> (monoScratch.size()), numSamples);
        const float channelWeight = 1.0f / static_cast<float> (numChannels);
        for (int k = 0; k < mixLength; ++k)
        {
            float sum = 0.0f;
            for (int channel = 0; channel < numChannels; ++channel)
                sum += buffer.getSample (channel, k);
            monoScratch[static_cast<size_t> (k)] = sum * channelWeight;
        }
        appendToScope (monoScratch.data(), mixLength);
    }
}

void KestruneAudioProcessor::updateVoiceParameters (int numSamples)
{
    AdditiveVoice::Levels frameA {};
    for (size_t k = 0; k < frameA.size(); ++k)
        frameA[k] = getParameterValue (Param::partial (k));

    const auto& frameB =
        frameBSpectra[static_cast<std::size_t> (choiceIndex (getParameterValue (Param::frameBSource), 3))];

    // The LFO is read at the phase reached at the block's start, then advanced for the whole
    // block: 2 Hz over 512 samples at 48000 Hz adds about 0.0213 cycles.
    const float lfo = std::sin (twoPi * scanLfoPhase);
    // The sum may leave 0 … 1; the voice clamps the scan.
    const float scanBase = getParameterValue (Param::scanLfoDepth) * lfo + getParameterValue (Param::scanPosition);

    // Before the first preparation the phase holds still instead of dividing by zero.
    if (currentSampleRate > 0.0)
    {
        const auto increment = static_cast<float> (static_cast<double> (getParameterValue (Param::scanLfoRate)) *
                                                   numSamples / currentSampleRate);
        const float p = scanLfoPhase + increment;
        scanLfoPhase = p - std::floor (p);
        // The phase lives as long as the processor: nothing may leave it stuck at NaN.
        if (! std::isfinite (scanLfoPhase))
            scanLfoPhase = 0.0f;
    }

    const float scanEnvAmount = getParameterValue (Param::scanEnvAmount);
    const float spectralDecay = getParameterValue (Param::spectralDecay);
    const float velToDecay = getParameterValue (Param::velToDecay);
    // Choice 0 gives 0 bits, which the voice takes as no quantising.
    const int bits = bitsByChoice[choiceIndex (getParameterValue (Param::bitDepth), 6)];
    const juce::ADSR::Parameters ampParams { getParameterValue (Param::ampAttack), getParameterValue (Param::ampDecay),
                                             getParameterValue (Param::ampSustain),
                                             getParameterValue (Param::ampRelease) };
    const juce::ADSR::Parameters modParams { getParameterValue (Param::modAttack), getParameterValue (Param::modDecay),
                                             getParameterValue (Param::modSustain),
                                             getParameterValue (Param::modRelease) };

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = asAdditiveVoice (synth.getVoice (i)))
            voice->setVoiceParameters (frameA, frameB, scanBase, scanEnvAmount, spectralDecay, velToDecay, bits,
                                       ampParams, modParams);
}

float KestruneAudioProcessor::getParameterValue (BlockParameters::Index index) noexcept
{
    return blockParameters.read (index);
}

float KestruneAudioProcessor::outputLevelGain() noexcept
{
    // -6 dB gives 10^-0.3 ≈ 0.501.
    const float levelDb = getParameterValue (Param::outputLevel);
    // The bottom of the range is silence, not -60 dB.
    return levelDb > -60.0f ? std::pow (10.0f, levelDb * 0.05f) : 0.0f;
}
