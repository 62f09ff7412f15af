/*
 * Supplies the MIDI that a render plays: either a fixed built-in phrase, or every track of a
 * standard MIDI file merged into one sequence. Both have time stamps in seconds.
 */
#include "PhraseBuilder.h"

namespace kestrune::host
{
juce::MidiMessageSequence defaultPhrase()
{
    juce::MidiMessageSequence phrase;
    const auto addNote = [&phrase] (int note, double start, double length, float velocity)
    {
        phrase.addEvent (juce::MidiMessage::noteOn (1, note, velocity), start);
        phrase.addEvent (juce::MidiMessage::noteOff (1, note), start + length);
    };

    const int arpeggio[] = { 48, 55, 60, 64, 67, 72 };
    // The six notes start 0.25 s apart and each lasts 0.3 s, so each one overlaps the next; t ends
    // at 1.5, and the chord sounds from 1.6 s to 3.2 s.
    double t = 0.0;
    for (int note : arpeggio)
    {
        addNote (note, t, 0.3, 0.8f);
        t += 0.25;
    }
    for (int note : { 60, 64, 67, 71 })
        addNote (note, t + 0.1, 1.6, 0.7f);

    // This links each note-on to its note-off before the events are put in time order.
    phrase.updateMatchedPairs();
    phrase.sort();
    return phrase;
}

bool readMidiFile (const juce::File& file, juce::MidiMessageSequence& sequence, juce::String& error)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in))
    {
        error = "cannot read the MIDI file " + file.getFullPathName();
        return false;
    }

    // Tick times are converted to seconds before the tracks are merged. The caller's sequence is
    // only cleared once the file has been read.
    midi.convertTimestampTicksToSeconds();
    sequence.clear();
    for (int track = 0; track < midi.getNumTracks(); ++track)
        sequence.addSequence (*midi.getTrack (track), 0.0);
    sequence.sort();
    return true;
}
} // namespace kestrune::host
