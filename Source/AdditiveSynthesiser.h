#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The framework's synthesiser with its own voice-stealing rules, chosen over a candidate list that is sized
// off the audio thread: a steal allocates nothing and takes no lock beyond the synthesiser's own.
class AdditiveSynthesiser : public juce::Synthesiser
{
public:
    // Makes room for every voice added so far. The processor calls it after adding its voices, and each
    // preparation calls it again.
    void reserveStealingRoom();

    void setCurrentPlaybackSampleRate (double newRate) override;

protected:
    juce::SynthesiserVoice* findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                              int midiNoteNumber) const override;

private:
    mutable std::vector<juce::SynthesiserVoice*> stealCandidates;
};
