// SPDX-License-Identifier: MIT
// What the benchmarks say about a set of measurements: the median, the spread, and a 95 %
// interval for the median by resampling (percentile bootstrap), so that a target is held
// only where the measurements can tell it from noise; and the running of a program's
// benchmarks with their report.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <random>
#include <vector>

namespace benchstats {

inline double median(std::vector<double> v)
{
    const std::size_t n = v.size();
    if (n == 0)
        return 0;
    // Partial ordering only: the interval below takes thousands of medians.
    const auto mid = v.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (n % 2)
        return *mid;
    return (*std::max_element(v.begin(), mid) + *mid) / 2;
}

struct Interval {
    double low = 0;
    double high = 0;
};

// The 2.5th and 97.5th percentiles of the medians of `resamples` samples drawn with
// replacement from `v`. The seed is fixed: the same measurements give the same interval.
inline Interval medianInterval(const std::vector<double>& v, int resamples = 2000)
{
    if (v.empty())
        return {};
    std::mt19937_64 random(20270102);
    std::uniform_int_distribution<std::size_t> pick(0, v.size() - 1);
    std::vector<double> sample(v.size());
    std::vector<double> medians;
    medians.reserve(std::size_t(resamples));
    for (int r = 0; r < resamples; ++r) {
        for (double& x : sample)
            x = v[pick(random)];
        medians.push_back(median(sample));
    }
    std::sort(medians.begin(), medians.end());
    const auto at = [&](double q) {
        return medians[std::min(medians.size() - 1, std::size_t(q * double(medians.size())))];
    };
    return {at(0.025), at(0.975)};
}

// Runs the benchmarks that the command line selects and prints their report; the exit
// status of a benchmark program. The caller makes the QApplication first where its
// benchmarks need one.
inline int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchstats
