#include "HarmonicRows.h"

#include "FastSin.h"

#include <algorithm>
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

namespace
{
// Scaled rows are added in harmonic order, so every point gets exactly the sum that the per-point form
// gives, without a sine lookup per point. Four rows go into each pass over the table, which keeps the
// running sums in registers for longer; the loops are plain so that the compiler vectorises them.
__attribute__ ((always_inline)) inline void sumRows (const float* levels, float norm, float* table) noexcept
{
    std::array<const float*, numHarmonics> rows {};
    std::array<float, numHarmonics> gains {};
    std::size_t count = 0;
    for (int h = 1; h <= numHarmonics; ++h)
    {
        if (levels[h - 1] != 0.0f)
        {
            rows[count] = harmonicSineRow (h);
            gains[count] = levels[h - 1];
            ++count;
        }
    }

    std::fill (table, table + wavetableSize, 0.0f);
    std::size_t r = 0;
    for (; r + 4 <= count; r += 4)
    {
        const float *r0 = rows[r], *r1 = rows[r + 1], *r2 = rows[r + 2], *r3 = rows[r + 3];
        const float g0 = gains[r], g1 = gains[r + 1], g2 = gains[r + 2], g3 = gains[r + 3];
        for (int i = 0; i < wavetableSize; ++i)
        {
            float sum = table[i];
            sum += g0 * r0[i];
            sum += g1 * r1[i];
            sum += g2 * r2[i];
            sum += g3 * r3[i];
            table[i] = sum;
        }
    }
    for (; r < count; ++r)
    {
        const float* row = rows[r];
        const float gain = gains[r];
        for (int i = 0; i < wavetableSize; ++i)
            table[i] += gain * row[i];
    }
    for (int i = 0; i < wavetableSize; ++i)
        table[i] *= norm;
}

// The same loops with the wider vectors of processors that have them. Neither version fuses a multiply
// with an add, so both give the same bits.
__attribute__ ((target ("avx2"))) void sumRowsWide (const float* levels, float norm, float* table) noexcept
{
    sumRows (levels, norm, table);
}

} // namespace

void sumHarmonicRowsBaseline (const float* levels, float norm, float* table) noexcept
{
    sumRows (levels, norm, table);
}

void sumHarmonicRows (const float* levels, float norm, float* table) noexcept
{
    static const bool wide = __builtin_cpu_supports ("avx2");
    if (wide)
        sumRowsWide (levels, norm, table);
    else
        sumHarmonicRowsBaseline (levels, norm, table);
}
} // namespace Kestrune
