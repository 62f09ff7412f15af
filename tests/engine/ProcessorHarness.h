/*
 * Wraps a processor together with a reusable audio buffer and MIDI buffer, so a test can queue
 * notes, render a block and then inspect voices, display levels and the scope ring. Notes added
 * with noteOn or noteOff wait in midi until the next process call, which renders them and then
 * clears the buffer. Passing prepare as false leaves prepareToPlay to the test, so parameters can
 * be set before preparing.
 */
#pragma once

#include "AdditiveVoice.h"
#include "KestruneAudioProcessor.h"
#include "ProcessorFixture.h"

#include <vector>

// A prepared processor driven block by block, the way a host drives it.
struct ProcessorHarness
{
    explicit ProcessorHarness (double sampleRate = 44100.0, int blockSize = 512, int channels = 2, bool prepare = true)
        : numChannels (channels)
        , preparedBlockSize (blockSize)
    {
        // With prepare false, the test must call prepareToPlay itself before the first process
        // call.
        if (prepare)
            processor.prepareToPlay (sampleRate, blockSize);
    }

    void set (const char* parameterID, float value)
    {
        kestrune::test::setValue (processor, parameterID, value);
    }

    float raw (const char* parameterID) const
    {
        return kestrune::test::valueOf (processor, parameterID);
    }

    void noteOn (int note, juce::uint8 velocity = 127, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), position);
    }

    void noteOff (int note, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::noteOff (1, note), position);
    }

    const juce::AudioBuffer<float>& process (int numSamples = -1, int channels = -1)
    {
        if (numSamples < 0)
            numSamples = preparedBlockSize;
        // Existing content is neither kept nor cleared, and avoidReallocating reuses memory when
        // it suffices; a negative channel count falls back to the harness's own count.
        buffer.setSize (channels < 0 ? numChannels : channels, numSamples, false, false, true);
        processor.processBlock (buffer, midi);
        // Clearing after the render means each event is played once; events queued after this call
        // go into the next block only.
        midi.clear();
        return buffer;
    }

    AdditiveVoice* voice (int index)
    {
        // Null when the voice at this index is not an AdditiveVoice.
        return dynamic_cast<AdditiveVoice*> (processor.synth.getVoice (index));
    }

    std::vector<int> playingNotes()
    {
        std::vector<int> notes;
        // A voice with no current note reports a negative number, so only voices that hold a note
        // are collected.
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            if (const int note = processor.synth.getVoice (i)->getCurrentlyPlayingNote(); note >= 0)
                notes.push_back (note);
        return notes;
    }

    std::vector<float> displayLevels() const
    {
        std::vector<float> levels;
        for (const auto& level : processor.displayLevels)
            levels.push_back (level.load());
        return levels;
    }

    // The newest count samples of the scope ring, oldest first, as the editor reads them.
    std::vector<float> newestScope (int count) const
    {
        // The position is loaded once with acquire ordering, and each entry with relaxed ordering.
        // Position counts as one past the newest sample: with position 10 and count 4, indices 6
        // to 9 are read. A start below zero wraps through scopeMask.
        const int position = processor.scopeWritePos.load (std::memory_order_acquire);
        std::vector<float> samples;
        for (int j = 0; j < count; ++j)
            samples.push_back (
                processor
                    .scopeBuffer[static_cast<std::size_t> ((position - count + j) & KestruneAudioProcessor::scopeMask)]
                    .load (std::memory_order_relaxed));
        return samples;
    }

    // buffer and midi persist between process calls, so their memory is reused and midi collects
    // events until the next render.
    KestruneAudioProcessor processor;
    int numChannels;
    int preparedBlockSize;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
