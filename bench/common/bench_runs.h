#pragma once

// How many times a benchmark repeats. Written in each benchmark for a full run; the CI smoke run
// (scripts/test bench) asks for fewer through ZERNA_BENCH_REPETITIONS, as it only checks that every
// benchmark ends and prints its summary.

#include <algorithm>
#include <cstdlib>

// At least two, so Google Benchmark still reports the median the summaries read.
inline int benchRepetitions(int full)
{
    const char *asked = std::getenv("ZERNA_BENCH_REPETITIONS");
    if (!asked || std::atoi(asked) <= 0) {
        return full;
    }
    return std::clamp(std::atoi(asked), 2, full);
}
