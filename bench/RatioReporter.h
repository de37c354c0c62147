#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Prints the usual console table (only the aggregates when a benchmark ran in
// repetitions), then a table of ratios: each benchmark of the program's own code
// against the baseline that ran the same work in the same run, compared by the
// median of their repetitions, with the spread of each (max - min over median),
// in real time and in CPU time, which holds on a busy machine and is the one
// compared with the target.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // ours and baseline are benchmark names without their trailing arguments:
    // every run named ours/ARGS is compared with baseline/ARGS. target is the
    // ratio not to exceed.
    void addPair(std::string label, std::string ours, std::string baseline, double target);

    // Prints the runs of one benchmark (its aggregates when it ran in
    // repetitions) and keeps each repetition's times and counters.
    void ReportRuns(const std::vector<Run>& runs) override;
    // Prints the ratio table, page faults and snapshot memory after all runs.
    void Finalize() override;

private:
    struct Pair {
        std::string label, ours, baseline;
        double target;
    };
    struct Times {
        double median = 0, spread = 0;
    };
    static Times summary(std::vector<double> t);

    std::vector<Pair> pairs_;
    // full run name -> real and CPU time per iteration in ns, one per repetition
    std::map<std::string, std::vector<double>> timeNs_, cpuNs_;
    std::map<std::string, std::map<std::string, double>> counters_;
};
