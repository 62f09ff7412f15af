/*
 * Tests matchChanges and percentile from the bench's latency figures. The matching tests use three
 * sent values, each paired with the time it was sent, and read each latency as arrival time minus
 * send time.
 */
#include "LatencyFigures.h"

#include <gtest/gtest.h>

using namespace kestrune::bench;

namespace
{
// Values are matched when they differ by no more than this.
constexpr double tolerance = 0.00005;

const std::vector<TimedValue> sent { { 100.0, 0.1 }, { 110.0, 0.2 }, { 120.0, 0.3 } };
} // namespace

TEST (LatencyFigures, PairsEachChangeWithItsValueWhateverTheOrderOfArrival)
{
    const auto matched = matchChanges (sent, { { 112.5, 0.2 }, { 113.0, 0.1 }, { 125.0, 0.3 } }, tolerance);

    // Latencies follow the order of the sent values, not arrival: 113 - 100, 112.5 - 110, 125 -
    // 120.
    EXPECT_EQ (matched.latencies, (std::vector<double> { 13.0, 2.5, 5.0 }));
    EXPECT_EQ (matched.neverArrived, 0);
    EXPECT_EQ (matched.unexpected, 0);
}

TEST (LatencyFigures, CountsLostChangesAndValuesThePageNeverSent)
{
    // The first value within tolerance (a float's rounding), then again; the second beyond tolerance.
    const auto matched =
        matchChanges (sent, { { 102.0, 0.10003 }, { 104.0, 0.1 }, { 111.0, 0.2002 }, { 121.0, 0.3 } }, tolerance);

    // 0.10003 matches 0.1 (102 - 100 = 2). The second 0.1 and 0.2002 are unexpected, 0.2 never
    // arrives, and 0.3 gives 121 - 120 = 1.
    EXPECT_EQ (matched.latencies, (std::vector<double> { 2.0, 1.0 }));
    EXPECT_EQ (matched.neverArrived, 1);
    EXPECT_EQ (matched.unexpected, 2);
}

TEST (LatencyFigures, NothingArrived)
{
    const auto matched = matchChanges (sent, {}, tolerance);

    EXPECT_TRUE (matched.latencies.empty());
    EXPECT_EQ (matched.neverArrived, 3);
}

TEST (LatencyFigures, PercentilesByNearestRank)
{
    // Nearest rank is ceil(p / 100 × n): p90 of ten values is rank 9, which is 9, and p91 is rank
    // ceil(9.1) = 10. For {2, 1}, p50 is rank 1, which is 1, and p51 is rank 2, which is 2.
    const std::vector<double> oneToTen { 7, 3, 10, 1, 9, 2, 8, 5, 4, 6 };
    const struct
    {
        std::vector<double> values;
        double p, expected;
    } cases[] = {
        { oneToTen, 50, 5 }, { oneToTen, 90, 9 },  { oneToTen, 91, 10 }, { oneToTen, 99, 10 }, { oneToTen, 100, 10 },
        { oneToTen, 1, 1 },  { { 4.5 }, 50, 4.5 }, { { 4.5 }, 99, 4.5 }, { { 2, 1 }, 50, 1 },  { { 2, 1 }, 51, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (percentile (c.values, c.p), c.expected) << "p" << c.p << " of " << c.values.size() << " values";
}
