/*
 * Reduces a benchmark's samples to a percentile, a median or one printed line, sorting copies so
 * the caller's order stays.
 */
#pragma once

// Order statistics for the benchmarks' reports.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace BenchStats {

// The p-th percentile (0..100) by the nearest-rank rule; 0 for no values.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Five values at p = 50 give ceil(2.5) = 3, the third smallest; p = 0 gives rank 0, which the
    // clamp lifts to 1.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// An even count averages the middle two: 1, 2, 3, 4 give 2.5, where percentile() at 50 gives 2.
inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline void printSpread(const char* name, const std::vector<double>& values, const char* unit) {
    if (values.empty()) {
        std::printf("%-44s (no values)\n", name);
        return;
    }
    // Both iterators are dereferenced below, so the empty case must have returned already.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%-44s min %8.2f  p50 %8.2f  p95 %8.2f  max %8.2f %s  (n=%zu)\n", name, *low,
                percentile(values, 50), percentile(values, 95), *high, unit, values.size());
}

} // namespace BenchStats
