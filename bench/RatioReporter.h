#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// Prints the usual console table, then a table of ratios: each benchmark of the
// program's own code against the baseline that ran the same work in the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // ours and baseline are benchmark names without the "/N" argument suffix;
    // target is the ratio not to exceed.
    void addPair(std::string label, std::string ours, std::string baseline, double target);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Pair {
        std::string label, ours, baseline;
        double target;
    };
    std::vector<Pair> pairs_;
    std::map<std::string, double> timeNs_;             // full run name -> real time per iteration
    std::map<std::string, std::map<std::string, double>> counters_;
};
