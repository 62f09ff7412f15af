/*
 * Declares the plug-in's processor: an additive synthesiser played by host MIDI and by notes
 * queued from the page, its parameter tree, and display data held in atomics. Page notes reach the
 * processor through queueUiNote, which feeds uiMidiCollector. The collector does its own locking,
 * so it can pass notes from the message thread to the audio thread. The editor reads the scope
 * ring, the voice levels and the sounding flag from its timer without locks. It also reads and
 * writes editorScale and uiLanguage directly.
 */
#pragma once

#include "AdditiveSynthesiser.h"
#include "BlockParameters.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

class KestruneAudioProcessor : public juce::AudioProcessor
{
public:
    // The scope is a ring whose size is a power of two, so an index wraps with & scopeMask.
    // Example: 8195 & 8191 = 3.
    static constexpr int scopeSize = 8192;
    static constexpr int scopeMask = scopeSize - 1;
    static constexpr int numDisplayLevels = 16;
    // The constructor adds this many voices to the synthesiser.
    static constexpr int numVoices = 16;

    KestruneAudioProcessor();
    ~KestruneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Sets every parameter once, to the named factory preset's value or, where the preset names none
    // (or the name is no preset's), to its default.
    void applyFactoryPreset (const juce::String& presetName);

    // Queues one note played on the page; the next block plays it.
    void queueUiNote (int noteNumber, bool isNoteOn, float velocity);

    // Message-thread state shared with the editor.
    float editorScale = 0.0f;
    // uiLanguage is an index as InterfaceLanguage maps it: 0 en, 1 fr, 2 zh-Hans. editorScale
    // above is the editor's width over its design width, and it stays 0 until an editor first
    // resizes.
    int uiLanguage = 0;

    // Must stay declared above blockParameters, which binds to it in its initialiser. Members are
    // built in declaration order, so moving it lower would bind blockParameters to an unbuilt
    // tree.
    juce::AudioProcessorValueTreeState parameters;
    AdditiveSynthesiser synth;
    juce::MidiMessageCollector uiMidiCollector;

private:
    void keepValuesOfParametersTheStateOmits (juce::ValueTree& restoredState) const;
    void updateVoiceParameters (int numSamples);
    float getParameterValue (BlockParameters::Index index) noexcept;
    float outputLevelGain() noexcept;
    void publishVoiceLevels();
    void appendToScope (const float* samples, int numSamples);

    BlockParameters blockParameters { parameters };
    float scanLfoPhase = 0.0f;
    // Linear ramp that starts at unity gain.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 1.0f };
    double currentSampleRate = 44100.0;

public:
    // Display data: written by processBlock only, read by the editor's timer.
    std::array<std::atomic<float>, scopeSize> scopeBuffer {};
    // Atomic, so the editor's timer can read the scope position without a lock.
    std::atomic<int> scopeWritePos { 0 };

private:
    std::vector<float> monoScratch;

public:
    // One level per display slot, plus a flag for whether any voice is sounding. Both are atomics,
    // so the editor's timer reads them without locking the audio thread.
    std::array<std::atomic<float>, numDisplayLevels> displayLevels {};
    std::atomic<bool> anyVoiceSounding { false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestruneAudioProcessor)
};
