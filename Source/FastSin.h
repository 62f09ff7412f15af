#pragma once

// Sine of an angle in radians, read from one interpolated table shared by the whole process.
// Non-finite angles give 0. The first call builds the table, so call it once off the audio thread.
float fastSin (float x) noexcept;
