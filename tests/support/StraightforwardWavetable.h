#pragma once

// The wavetable written out point by point, one sine lookup per harmonic and point. The engine sums
// precomputed rows instead; this form is the yardstick that proves the rows give the same bits.

#include "FastSin.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace straightforward
{
constexpr int tableSize = 2048;
constexpr int harmonics = 16;
using Levels = std::array<float, harmonics>;
using Table = std::array<float, tableSize>;

// table[i] = (Σ over h ascending with a level other than 0 of level × fastSin (h × θ)) × norm.
inline void sumHarmonics (const float* levels, float norm, float* table)
{
    for (int i = 0; i < tableSize; ++i)
    {
        const float theta = static_cast<float> (i) * 6.2831855f * (1.0f / 2048.0f);
        float value = 0.0f;
        for (int h = 1; h <= harmonics; ++h)
        {
            const float level = levels[h - 1];
            if (level != 0.0f)
                value += level * fastSin (static_cast<float> (h) * theta);
        }
        table[i] = value * norm;
    }
}

struct Spectrum
{
    Levels frameA {};
    Levels frameB {};
    float scan = 0.0f;
    int maxPartials = 16;
    float decayCoefficient = 0.0f;
    float decayProgress = 0.0f;
};

// The effective levels of one rebuild (morph, decay, taper); returns the normalisation factor.
inline float levelsOf (const Spectrum& s, Levels& levels)
{
    const int n = s.maxPartials;
    float sum = 0.0f;
    for (std::size_t k = 0; k < harmonics; ++k)
    {
        const int h = static_cast<int> (k) + 1;
        const float morph = s.frameA[k] + (s.frameB[k] - s.frameA[k]) * s.scan;
        const float d = s.decayCoefficient > 0.0f
                            ? std::exp ((static_cast<float> (k) * -s.decayCoefficient) * s.decayProgress)
                            : 1.0f;
        float taper = 0.0f;
        if (h > n)
            taper = 0.0f;
        else if (h == 1 || h <= n - 2)
            taper = 1.0f;
        else
            taper = (1.0f + std::cos (static_cast<float> (h - n + 2) * 3.1415927f / 2.0f)) / 2.0f;
        levels[k] = (d * morph) * taper;
        sum += levels[k];
    }
    return 1.0f / std::max (sum, 1.0f);
}

// The effective levels and the table of one rebuild.
inline void rebuild (const Spectrum& s, Levels& levels, Table& table)
{
    sumHarmonics (levels.data(), levelsOf (s, levels), table.data());
}
} // namespace straightforward
