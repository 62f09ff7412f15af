#include "HarmonicRows.h"

#include "FastSin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>

namespace Kestrune
{
namespace
{
using Row = std::array<float, wavetableSize>;

struct HarmonicRows
{
    HarmonicRows() noexcept
    {
        for (int h = 1; h <= numHarmonics; ++h)
            for (int i = 0; i < wavetableSize; ++i)
                rows[static_cast<std::size_t> (h - 1)][static_cast<std::size_t> (i)] =
                    fastSin (static_cast<float> (h) * wavetablePointAngle (i));
    }

    std::array<Row, numHarmonics> rows;
};
} // namespace

float wavetablePointAngle (int pointIndex) noexcept
{
    constexpr float twoPi = 6.2831855f;
    constexpr float pointSpacing = 1.0f / static_cast<float> (wavetableSize);
    return static_cast<float> (pointIndex) * twoPi * pointSpacing;
}

const float* harmonicSineRow (int harmonic) noexcept
{
    static const HarmonicRows table;
    return table.rows[static_cast<std::size_t> (harmonic - 1)].data();
}

void sumHarmonicRows (const float* levels, float norm, float* table) noexcept
{
    // Whole rows are scaled and added in harmonic order, so every point gets exactly the sum the per-point
    // form gives, without a sine lookup per point.
    juce::FloatVectorOperations::clear (table, wavetableSize);
    for (int h = 1; h <= numHarmonics; ++h)
    {
        const float level = levels[h - 1];
        if (level != 0.0f)
            juce::FloatVectorOperations::addWithMultiply (table, harmonicSineRow (h), level, wavetableSize);
    }
    juce::FloatVectorOperations::multiply (table, norm, wavetableSize);
}
} // namespace Kestrune
