#pragma once

#include "HarmonicRows.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <typeinfo>

// Plays one note: a wavetable built from sixteen harmonic levels, morphed between two spectra, faded by
// the spectral decay, coarsened by the quantiser and shaped by the amplitude envelope and the velocity.
class AdditiveVoice final : public juce::SynthesiserVoice
{
public:
    using Levels = std::array<float, Kestrune::numHarmonics>;

    AdditiveVoice();
    ~AdditiveVoice() override;

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound,
                    int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int controllerNumber, int newControllerValue) override;

    using juce::SynthesiserVoice::renderNextBlock;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;

    // Called while no block is processed; builds the shared sine tables on the calling thread.
    void prepareVoice (double newSampleRate);

    // The block's settings, handed over once per block before the synthesiser renders.
    void setVoiceParameters (const Levels& frameA, const Levels& frameB, float newScanBase, float newScanEnvAmount,
                             float newSpectralDecay, float newVelToDecay, int newBits,
                             const juce::ADSR::Parameters& newAmpParams, const juce::ADSR::Parameters& newModParams);

    // Read by the display after rendering, and by tests.
    bool isAmpEnvelopeActive() const noexcept
    {
        return ampEnv.isActive();
    }
    std::uint64_t getNoteOrder() const noexcept
    {
        return noteOrder;
    }
    const Levels& getPartialLevels() const noexcept
    {
        return partialLevels;
    }
    const std::array<float, Kestrune::wavetableSize>& getWavetable() const noexcept
    {
        return wavetable;
    }
    int getMaxPartials() const noexcept
    {
        return maxPartials;
    }
    int getTableUpdateInterval() const noexcept
    {
        return tableUpdateInterval;
    }

private:
    void rebuildWavetable (float scan) noexcept;
    void applyEnvelopeParameters() noexcept;

    double sampleRate = 44100.0;
    double frequency = 440.0;
    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    int maxPartials = Kestrune::numHarmonics;
    float velocity = 1.0f;
    Levels levelsA { 1.0f };
    Levels levelsB { 1.0f };
    bool tableDirty = true;
    float scanBase = 0.0f;
    float scanEnvAmount = 0.0f;
    float lastScan = 0.0f;
    float modEnvValue = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> scanSmoother { 0.0f };
    int tableUpdateInterval = 1;
    int samplesSinceTableUpdate = 0;
    float decayProgress = 0.0f;
    float spectralDecay = 0.0f;
    float velToDecay = 0.0f;
    float decayCoefficient = 0.0f;
    float lastDecayCoefficient = 0.0f;
    int bits = 0;
    Levels partialLevels { 1.0f };
    std::uint64_t noteOrder = 0;
    std::array<float, Kestrune::wavetableSize> wavetable {};
    juce::ADSR ampEnv;
    juce::ADSR::Parameters ampParams { 0.005f, 0.3f, 0.8f, 0.1f };
    juce::ADSR modEnv;
    juce::ADSR::Parameters modParams { 0.005f, 0.3f, 0.8f, 0.1f };
    juce::ADSR::Parameters appliedAmpParams = ampParams;
    juce::ADSR::Parameters appliedModParams = modParams;
    bool releasing = false;

    JUCE_DECLARE_NON_COPYABLE (AdditiveVoice)
};

// The synthesiser's voice as an AdditiveVoice, or null when it is another kind. The class is final, so
// comparing the exact type answers as a dynamic cast would, for a fraction of its cost on every block.
inline AdditiveVoice* asAdditiveVoice (juce::SynthesiserVoice* voice) noexcept
{
    return voice != nullptr && typeid (*voice) == typeid (AdditiveVoice) ? static_cast<AdditiveVoice*> (voice)
                                                                         : nullptr;
}
