#include "AdditiveSynthesiser.h"

#include <algorithm>

void AdditiveSynthesiser::reserveStealingRoom()
{
    const juce::ScopedLock sl (lock);
    stealCandidates.reserve (static_cast<std::size_t> (voices.size()));
}

void AdditiveSynthesiser::setCurrentPlaybackSampleRate (double newRate)
{
    juce::Synthesiser::setCurrentPlaybackSampleRate (newRate);
    reserveStealingRoom();
}

// The framework's rules, in its order of preference: the oldest voice already playing the new note; else the
// oldest released voice; else the oldest voice whose key is up (held by a pedal); else the oldest voice. The
// lowest and the highest note whose key is still held (or held by a pedal) are protected in the last three
// steps; when only those remain, the highest goes first.
juce::SynthesiserVoice* AdditiveSynthesiser::findVoiceToSteal (juce::SynthesiserSound* soundToPlay, int midiChannel,
                                                               int midiNoteNumber) const
{
    // Voices added after the last preparation: let the framework allocate rather than overrun the list.
    if (stealCandidates.capacity() < static_cast<std::size_t> (voices.size()))
        return juce::Synthesiser::findVoiceToSteal (soundToPlay, midiChannel, midiNoteNumber);

    juce::SynthesiserVoice* lowest = nullptr;
    juce::SynthesiserVoice* highest = nullptr;
    stealCandidates.clear();

    for (auto* voice : voices)
    {
        if (! voice->canPlaySound (soundToPlay))
            continue;
        stealCandidates.push_back (voice);

        if (voice->isPlayingButReleased())
            continue;
        const int note = voice->getCurrentlyPlayingNote();
        if (lowest == nullptr || note < lowest->getCurrentlyPlayingNote())
            lowest = voice;
        if (highest == nullptr || note > highest->getCurrentlyPlayingNote())
            highest = voice;
    }

    std::sort (stealCandidates.begin(), stealCandidates.end(),
               [] (const juce::SynthesiserVoice* a, const juce::SynthesiserVoice* b)
               { return a->wasStartedBefore (*b); });

    const auto oldest = [this] (auto&& qualifies) -> juce::SynthesiserVoice*
    {
        for (auto* voice : stealCandidates)
            if (qualifies (voice))
                return voice;
        return nullptr;
    };
    const auto unprotected = [&] (const juce::SynthesiserVoice* voice) { return voice != lowest && voice != highest; };

    if (auto* voice = oldest ([&] (auto* v) { return v->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return voice;
    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && v->isPlayingButReleased(); }))
        return voice;
    if (auto* voice = oldest ([&] (auto* v) { return unprotected (v) && ! v->isKeyDown(); }))
        return voice;
    if (auto* voice = oldest (unprotected))
        return voice;
    return highest != nullptr ? highest : lowest;
}
