#pragma once

// The wavetable's grid and, for every harmonic, that harmonic's sine sampled on the grid. The rows never
// change, so they are computed once per process and a rebuild only scales and sums them.
namespace Kestrune
{
inline constexpr int wavetableSize = 2048;
inline constexpr int wavetableMask = wavetableSize - 1;
inline constexpr int numHarmonics = 16;

// Angle of grid point i, in radians, in single precision.
float wavetablePointAngle (int pointIndex) noexcept;

// fastSin (h × angle of point i) for i = 0 .. wavetableSize - 1; harmonic is 1 .. numHarmonics.
// The first call builds every row (and the sine table), so make it off the audio thread.
const float* harmonicSineRow (int harmonic) noexcept;

// table[i] = (sum over h = 1 .. numHarmonics, ascending, of levels[h - 1] × fastSin (h × angle of point i),
// skipping harmonics whose level is 0) × norm, for every point of the grid.
// Picks the widest vectors the processor has.
void sumHarmonicRows (const float* levels, float norm, float* table) noexcept;

// The version for processors without wide vectors; sumHarmonicRows uses it there.
void sumHarmonicRowsBaseline (const float* levels, float norm, float* table) noexcept;

// Size in bytes of the rows, shared by every voice in the process.
constexpr int harmonicRowsBytes() noexcept
{
    return numHarmonics * wavetableSize * static_cast<int> (sizeof (float));
}
} // namespace Kestrune
