#pragma once

// Prints the runs as Google Benchmark does and keeps each benchmark's median real time for the
// summary a benchmark prints at the end (each figure beside its floor).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class MedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A benchmark run once has no aggregate: its one run stands for it.
            if (run.run_type == Run::RT_Iteration && !_medians.count(run.run_name.function_name)) {
                _medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                _medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    // In the benchmark's own unit; -1 when it did not run.
    double median(const std::string &name) const
    {
        const auto it = _medians.find(name);
        return it == _medians.end() ? -1.0 : it->second;
    }

private:
    std::map<std::string, double> _medians;
};
