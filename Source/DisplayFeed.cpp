/*
 * Turns the processor's display data into the page's two events on the editor's timer. The newest
 * scope samples are copied from the ring and reduced to one peak per group of eight, then sent
 * with the newest voice's harmonic levels. The scope is reduced even without a browser; the events
 * go out only when one exists.
 */
#include "DisplayFeed.h"

#include "KestruneAudioProcessorEditor.h"
#include "WebBrowserComponent.h"

#include <cmath>

namespace Kestrune::DisplayFeed
{
void copyNewestSamples (const ScopeRing& ring, int writePosition, Snapshot& snapshot)
{
    for (int i = 0; i < snapshotSize; ++i)
    {
        // Starts snapshotSize slots behind the write position, masked into the ring, so the
        // snapshot's last entry is the last sample written.
        const auto slot = static_cast<size_t> ((writePosition - snapshotSize + i) & KestruneAudioProcessor::scopeMask);
        snapshot[static_cast<size_t> (i)] = ring[slot].load (std::memory_order_relaxed);
    }
}

float peakOfGroup (const float* samples, int count)
{
    // The kept sample keeps its sign, so the trace shows the peak's polarity.
    float peak = 0.0f;

    // A NaN's magnitude is never greater, so it is never taken.
    for (int i = 0; i < count; ++i)
        if (std::abs (samples[i]) > std::abs (peak))
            peak = samples[i];

    return juce::jlimit (-1.0f, 1.0f, peak);
}

void reduceToPoints (const Snapshot& snapshot, std::vector<float>& points)
{
    // 1024 samples in 128 points is 8 samples per point.
    for (int j = 0; j < numPoints; ++j)
        points[static_cast<size_t> (j)] = peakOfGroup (snapshot.data() + j * samplesPerPoint, samplesPerPoint);
}

juce::var makeSpectrumPayload (bool sounding, const Levels& levels)
{
    juce::Array<juce::var> levelValues;

    for (const float level : levels)
        levelValues.add (static_cast<double> (level));

    // The returned var takes ownership of the object through its reference count.
    auto* payload = new juce::DynamicObject();
    payload->setProperty ("sounding", sounding);
    payload->setProperty ("levels", levelValues);
    return juce::var (payload);
}

juce::var makeScopePayload (const std::vector<float>& points)
{
    juce::Array<juce::var> values;
    values.ensureStorageAllocated (static_cast<int> (points.size()));

    for (const float point : points)
        values.add (static_cast<double> (point));

    return values;
}
} // namespace Kestrune::DisplayFeed

void KestruneAudioProcessorEditor::timerCallback()
{
    using namespace Kestrune::DisplayFeed;

    // The acquire load pairs with the audio thread's release store, so every sample before this
    // position is visible.
    const int writePosition = processor.scopeWritePos.load (std::memory_order_acquire);
    copyNewestSamples (processor.scopeBuffer, writePosition, scopeSnapshot);
    reduceToPoints (scopeSnapshot, scopePoints);

    if (webView == nullptr)
        return;

    Levels levels;
    for (size_t k = 0; k < levels.size(); ++k)
        levels[k] = processor.displayLevels[k].load (std::memory_order_relaxed);

    const bool sounding = processor.anyVoiceSounding.load (std::memory_order_relaxed);
    const auto spectrum = makeSpectrumPayload (sounding, levels);
    const auto scope = makeScopePayload (scopePoints);

    webView->emitEventIfBrowserIsVisible ("drawbarSpectrumUpdate", spectrum);
    webView->emitEventIfBrowserIsVisible ("scopeUpdate", scope);
}
