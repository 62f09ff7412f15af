/*
 * Pairs each sent value with the first taken value within tolerance that no earlier taken value
 * has already claimed, then reads latencies off the pairs. Percentile sorts its own copy of the
 * values and picks one by nearest rank.
 */
#include "LatencyFigures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kestrune::bench
{
MatchedChanges matchChanges (const std::vector<TimedValue>& sent, const std::vector<TimedValue>& taken,
                             double tolerance)
{
    std::vector<const TimedValue*> arrivals (sent.size(), nullptr);
    MatchedChanges result;

    for (const auto& change : taken)
    {
        // find_if stops at the first sent value within tolerance. A taken value whose match is
        // already claimed counts as unexpected, even when a later sent value would also fit.
        const auto match =
            std::find_if (sent.begin(), sent.end(),
                          [&] (const TimedValue& s) { return std::abs (s.value - change.value) <= tolerance; });
        if (match == sent.end() || arrivals[static_cast<std::size_t> (match - sent.begin())] != nullptr)
            ++result.unexpected;
        else
            arrivals[static_cast<std::size_t> (match - sent.begin())] = &change;
    }

    for (std::size_t i = 0; i < sent.size(); ++i)
        if (arrivals[i] == nullptr)
            ++result.neverArrived;
        else
            result.latencies.push_back (arrivals[i]->time - sent[i].time);
    return result;
}

double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    // For 10 values and p = 95 the rank is ceil(9.5) = 10, the largest value. The clamp turns a
    // rank of 0 from a tiny p into the first value.
    const auto rank = static_cast<std::size_t> (std::ceil (p / 100.0 * static_cast<double> (values.size())));
    return values[std::clamp<std::size_t> (rank, 1, values.size()) - 1];
}
} // namespace kestrune::bench
