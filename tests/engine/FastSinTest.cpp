/*
 * Checks fastSin against tableSine, a written-out model of its table read, over many turns, at
 * turn boundaries, and for infinite and NaN angles, which return 0.
 */
#include "FastSin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The table read written out: 1024 points of the sine over 0 .. 2π (the last one repeated as a guard),
// read with linear interpolation after wrapping the angle into one turn.
float tableSine (float x)
{
    // The float value of 2π, widened so that the interpolation runs in double.
    const double turn = 6.2831855f;
    const float wrapped = x - std::floor (x / 6.2831855f) * 6.2831855f;
    // The clamp keeps the position inside one turn if float wrapping lands exactly on it; index
    // then runs from 0 to 1023.
    const double index = std::clamp (static_cast<double> (wrapped), 0.0, turn) * 1023.0 / turn;
    const auto i = static_cast<int> (index);
    // min repeats point 1023 as the guard that interpolation from index 1023 reads.
    const auto point = [&] (int k) { return std::sin (turn * std::min (k, 1023) / 1023.0); };
    return static_cast<float> (point (i) + (point (i + 1) - point (i)) * (index - i));
}

TEST (FastSin, FollowsTheInterpolatedTableOverManyTurns)
{
    for (float x = -40.0f; x < 110.0f; x += 0.0371f)
        ASSERT_NEAR (fastSin (x), tableSine (x), 2e-6f) << x;

    // An angle just under sixteen turns, checked against both the model and std::sin.
    const float largestRebuildAngle = 16.0f * 6.2831855f * 2047.0f / 2048.0f;
    EXPECT_NEAR (fastSin (largestRebuildAngle), tableSine (largestRebuildAngle), 2e-6f);
    EXPECT_NEAR (fastSin (largestRebuildAngle), std::sin (largestRebuildAngle), 1e-4f);
}

TEST (FastSin, HandlesTheTurnBoundariesAndNonFiniteAngles)
{
    EXPECT_EQ (fastSin (0.0f), 0.0f);
    EXPECT_EQ (fastSin (6.2831855f), 0.0f);
    EXPECT_NEAR (fastSin (1.5707964f), 1.0f, 1e-5f);
    EXPECT_NEAR (fastSin (-1.5707964f), fastSin (3.0f * 1.5707964f), 1e-6f);
    EXPECT_NEAR (fastSin (-1.5707964f), -1.0f, 1e-5f);

    EXPECT_EQ (fastSin (std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (fastSin (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (fastSin (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}
} // namespace
