/*
 * Drives one AdditiveVoice without a synthesiser. VoiceSettings carries every argument that
 * setVoiceParameters takes. VoiceHarness prepares the voice for a sample rate, applies settings,
 * starts notes and renders blocks into its own one-channel buffer. Call set and start before
 * render.
 */
#pragma once

#include "AdditiveSound.h"
#include "AdditiveVoice.h"

// One prepared voice driven directly, the way the synthesiser drives it.
struct VoiceSettings
{
    // A brace with one value sets only the first harmonic to 1 and leaves every other level at 0.
    AdditiveVoice::Levels frameA { 1.0f };
    AdditiveVoice::Levels frameB { 1.0f };
    float scanBase = 0.0f;
    float scanEnvAmount = 0.0f;
    float spectralDecay = 0.0f;
    float velToDecay = 0.0f;
    int bits = 0;
    // Instant attack to full level, so that the output shows the table itself.
    juce::ADSR::Parameters amp { 0.0f, 0.0f, 1.0f, 0.1f };
    juce::ADSR::Parameters mod { 0.005f, 0.3f, 0.8f, 0.1f };
};

// Sets every harmonic to the same level, which the brace form above cannot do.
inline AdditiveVoice::Levels allLevels (float value)
{
    AdditiveVoice::Levels levels;
    levels.fill (value);
    return levels;
}

struct VoiceHarness
{
    // The buffer holds maxBlock samples, 131072 by default, so a render may ask for at most that
    // many.
    explicit VoiceHarness (double sampleRate = 44100.0, int maxBlock = 1 << 17)
        : buffer (1, maxBlock)
    {
        voice.prepareVoice (sampleRate);
    }

    void set (const VoiceSettings& s)
    {
        voice.setVoiceParameters (s.frameA, s.frameB, s.scanBase, s.scanEnvAmount, s.spectralDecay, s.velToDecay,
                                  s.bits, s.amp, s.mod);
    }

    void start (int note, float velocity = 1.0f)
    {
        voice.startNote (note, velocity, sound.get(), 8192);
    }

    // The buffer is cleared first so that the pointer shows only this block. It stays valid until
    // the next render.
    const float* render (int numSamples)
    {
        buffer.clear();
        voice.renderNextBlock (buffer, 0, numSamples);
        return buffer.getReadPointer (0);
    }

    AdditiveVoice voice;
    juce::SynthesiserSound::Ptr sound { new AdditiveSound() };
    juce::AudioBuffer<float> buffer;
};
