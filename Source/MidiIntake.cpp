/*
 * Turns a note played on the page into a channel-1 MIDI message with its note and velocity
 * clamped, stamps it with the current time and queues it in uiMidiCollector.
 */
#include "KestruneAudioProcessor.h"

#include <cmath>

void KestruneAudioProcessor::queueUiNote (int noteNumber, bool isNoteOn, float velocity)
{
    if (! std::isfinite (velocity))
        velocity = 0.8f;

    const int note = juce::jlimit (0, 127, noteNumber);
    auto message = isNoteOn ? juce::MidiMessage::noteOn (1, note, juce::jlimit (0.0f, 1.0f, velocity))
                            : juce::MidiMessage::noteOff (1, note);
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    uiMidiCollector.addMessageToQueue (message);
}
