/*
 * Approximates sine by wrapping the angle into 0 … 2π and reading a 1024-point interpolating
 * lookup table that is built once, on first use.
 */
#include "FastSin.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr size_t sineTablePoints = 1024;
} // namespace

float fastSin (float x) noexcept
{
    static const juce::dsp::LookupTableTransform<float> sineTable { [] (float angle) { return std::sin (angle); }, 0.0f,
                                                                    twoPi, sineTablePoints };

    if (! std::isfinite (x))
        return 0.0f;

    // Example: an angle of −1 wraps to −1 + 2π ≈ 5.283.
    const float wrapped = x - std::floor (x / twoPi) * twoPi;
    return sineTable.processSample (wrapped);
}
