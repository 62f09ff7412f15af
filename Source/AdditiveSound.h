#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The synthesiser's one sound: every note on every channel.
class AdditiveSound : public juce::SynthesiserSound
{
public:
    ~AdditiveSound() override;
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int midiChannel) override;
};
