#include "KestruneAudioProcessor.h"

void KestruneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    uiMidiCollector.reset (sampleRate);
    synth.setCurrentPlaybackSampleRate (sampleRate);
    monoScratch.assign (static_cast<size_t> (std::max (samplesPerBlock, 1)), 0.0f);
    setLatencySamples (0);
}

void KestruneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    buffer.clear();
    uiMidiCollector.removeNextBlockOfMessages (midiMessages, numSamples);
    synth.renderNextBlock (buffer, midiMessages, 0, numSamples);
}

void KestruneAudioProcessor::updateVoiceParameters (int) {}

float KestruneAudioProcessor::getParameterValue (const char* parameterID) const
{
    return parameters.getRawParameterValue (parameterID)->load();
}
