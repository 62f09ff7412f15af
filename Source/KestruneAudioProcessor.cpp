/*
 * Builds the synthesiser and the parameter tree, and answers the host's fixed questions: mono or
 * stereo output with no input, MIDI in but none out, one unnamed program and a five-second tail.
 */
#include "KestruneAudioProcessor.h"

#include "AdditiveSound.h"
#include "AdditiveVoice.h"
#include "KestruneAudioProcessorEditor.h"

KestruneAudioProcessor::KestruneAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, juce::Identifier ("PARAMETERS"), createParameterLayout())
{
    // The synthesiser takes ownership of the voices and the sound passed in with new.
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new AdditiveVoice());
    synth.addSound (new AdditiveSound());
    synth.setNoteStealingEnabled (true);

    // The collector must be reset before any message is queued, otherwise a note sent from the
    // page before playback has no sample rate.
    uiMidiCollector.reset (44100.0);
}

KestruneAudioProcessor::~KestruneAudioProcessor() = default;

const juce::String KestruneAudioProcessor::getName() const
{
    return "Kestrune";
}

void KestruneAudioProcessor::releaseResources()
{
    // Cuts every voice at once without a release tail, so no note hangs afterwards.
    synth.allNotesOff (0, false);
}

double KestruneAudioProcessor::getTailLengthSeconds() const
{
    return 5.0;
}

bool KestruneAudioProcessor::acceptsMidi() const
{
    return true;
}

bool KestruneAudioProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* KestruneAudioProcessor::createEditor()
{
    return new KestruneAudioProcessorEditor (*this);
}

bool KestruneAudioProcessor::hasEditor() const
{
    return true;
}

int KestruneAudioProcessor::getNumPrograms()
{
    return 1;
}

int KestruneAudioProcessor::getCurrentProgram()
{
    return 0;
}

void KestruneAudioProcessor::setCurrentProgram (int) {}

const juce::String KestruneAudioProcessor::getProgramName (int)
{
    return {};
}

void KestruneAudioProcessor::changeProgramName (int, const juce::String&) {}

bool KestruneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    const bool outputIsMonoOrStereo =
        output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
    // Example: a stereo output with no input bus is accepted, while a 5.1 output or any input
    // channel is refused.
    return outputIsMonoOrStereo && layouts.getMainInputChannelSet().size() == 0;
}
