#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace kestrune::host
{
// A short built-in phrase (time stamps in seconds): a rising arpeggio, then a held chord.
juce::MidiMessageSequence defaultPhrase();

// The note events of every track of a standard MIDI file, merged, with time stamps in seconds.
// Returns false when the file cannot be read.
bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error);
} // namespace kestrune::host
