#pragma once

#include <vector>

// Pairs the values a page gave a parameter with the moments the parameter took them, and the
// figures the latency bench prints from them.
namespace kestrune::bench
{
// A parameter value and a wall-clock time in milliseconds since the epoch.
struct TimedValue
{
    double time = 0.0;
    double value = 0.0;
};

struct MatchedChanges
{
    // Milliseconds from each change the page made to the parameter taking its value, in the page's
    // order, for the changes that arrived.
    std::vector<double> latencies;
    // Changes the page made whose value the parameter never took.
    int neverArrived = 0;
    // Values the parameter took that the page never sent, or took a second time.
    int unexpected = 0;
};

// Each value the page sent (all distinct, more than `tolerance` apart) is paired with the first value
// taken within `tolerance` of it, wherever it comes in the order of arrival.
MatchedChanges matchChanges (const std::vector<TimedValue>& sent, const std::vector<TimedValue>& taken,
                             double tolerance);

// The nearest-rank percentile (0 < p <= 100) of a non-empty set of values.
double percentile (std::vector<double> values, double p);
} // namespace kestrune::bench
