/*
 * Publishes, after each render, the partial levels of the newest sounding voice, and appends the
 * output to the scope ring the editor reads; every store is relaxed except the write position.
 */
#include "AdditiveVoice.h"
#include "KestruneAudioProcessor.h"

void KestruneAudioProcessor::publishVoiceLevels()
{
    const AdditiveVoice* shown = nullptr;
    std::uint64_t bestOrder = 0;

    // Among voices with an active amplitude envelope, the largest note order marks the one started
    // last.
    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        const auto* voice = asAdditiveVoice (synth.getVoice (i));
        if (voice == nullptr || ! voice->isAmpEnvelopeActive())
            continue;
        // Not-less-than: on equal order the later voice in the list wins.
        if (voice->getNoteOrder() >= bestOrder)
        {
            shown = voice;
            bestOrder = voice->getNoteOrder();
        }
    }

    if (shown == nullptr)
    {
        anyVoiceSounding.store (false, std::memory_order_relaxed);
        return;
    }

    const auto& levels = shown->getPartialLevels();
    for (size_t k = 0; k < displayLevels.size(); ++k)
        displayLevels[k].store (levels[k], std::memory_order_relaxed);
    anyVoiceSounding.store (true, std::memory_order_relaxed);
}

void KestruneAudioProcessor::appendToScope (const float* samples, int numSamples)
{
    if (numSamples <= 0)
        return;

    int position = scopeWritePos.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        scopeBuffer[static_cast<size_t> (position)].store (samples[i], std::memory_order_relaxed);
        position = (position + 1) & scopeMask;
    }
    // The release store follows every sample store, so a reader that loads the position with
    // acquire sees those samples.
    scopeWritePos.store (position, std::memory_order_release);
}
