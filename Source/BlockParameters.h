#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstddef>

// The parameter values as the audio thread reads them. Each value's atomic is found once, when the processor
// is built, so a block reads a value with one atomic load instead of a search by ID. A value that is not
// finite (a host may send NaN) never reaches the engine: the last finite value of that parameter stands in
// for it until a finite one arrives.
class BlockParameters
{
public:
    // Host order; partial k is partial1 + k - 1.
    enum Index : std::size_t
    {
        partial1 = 0,
        frameBSource = 16,
        scanPosition,
        scanLfoRate,
        scanLfoDepth,
        scanEnvAmount,
        spectralDecay,
        bitDepth,
        velToDecay,
        ampAttack,
        ampDecay,
        ampSustain,
        ampRelease,
        modAttack,
        modDecay,
        modSustain,
        modRelease,
        outputLevel,
        count
    };

    static constexpr Index partial (std::size_t harmonicIndex) noexcept
    {
        return static_cast<Index> (partial1 + harmonicIndex);
    }

    static const char* parameterID (Index index) noexcept;

    explicit BlockParameters (juce::AudioProcessorValueTreeState& tree);

    // For the audio thread, or while no block runs.
    float read (Index index) noexcept
    {
        const float value = values[index]->load();
        if (std::isfinite (value))
            lastFinite[index] = value;
        return lastFinite[index];
    }

private:
    std::array<std::atomic<float>*, count> values {};
    std::array<float, count> lastFinite {};

    JUCE_DECLARE_NON_COPYABLE (BlockParameters)
};
