#pragma once

#include "KestruneAudioProcessor.h"

#include <array>
#include <atomic>
#include <vector>

// What the editor's timer makes of the processor's display data: the newest oscilloscope samples
// reduced to a short trace, and the two events the page draws from.
namespace Kestrune::DisplayFeed
{
inline constexpr int snapshotSize = 1024;
inline constexpr int numPoints = 128;
inline constexpr int samplesPerPoint = snapshotSize / numPoints;

using ScopeRing = std::array<std::atomic<float>, KestruneAudioProcessor::scopeSize>;
using Snapshot = std::array<float, snapshotSize>;
using Levels = std::array<float, KestruneAudioProcessor::numDisplayLevels>;

// The snapshotSize samples written before writePosition, oldest first.
void copyNewestSamples (const ScopeRing& ring, int writePosition, Snapshot& snapshot);

// The sample of largest magnitude among count samples, limited to -1 … 1: the earliest wins a
// tie, a NaN is never taken, and a group without a number other than 0 gives 0.
float peakOfGroup (const float* samples, int count);

// One peak per group of samplesPerPoint samples; points must hold numPoints values.
void reduceToPoints (const Snapshot& snapshot, std::vector<float>& points);

// "drawbarSpectrumUpdate": "sounding", then the 16 "levels", harmonic 1 first.
juce::var makeSpectrumPayload (bool sounding, const Levels& levels);

// "scopeUpdate": the trace, oldest point first.
juce::var makeScopePayload (const std::vector<float>& points);
} // namespace Kestrune::DisplayFeed
