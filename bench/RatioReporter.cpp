#include "RatioReporter.h"

#include <cstdio>
#include <set>

void RatioReporter::addPair(std::string label, std::string ours, std::string baseline, double target)
{
    pairs_.push_back({std::move(label), std::move(ours), std::move(baseline), target});
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
        if (r.error_occurred || r.run_type != Run::RT_Iteration)
            continue;
        std::string name = r.benchmark_name();
        const std::string suffix = "/real_time";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.erase(name.size() - suffix.size());
        timeNs_[name] = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1e6
                                                   : r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
        for (const auto& [key, counter] : r.counters)
            counters_[name][key] = counter.value;
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %10s %12s %12s %7s %7s\n", "comparison", "records", "ours ms", "baseline ms", "ratio",
                "target");
    for (const Pair& p : pairs_) {
        std::set<std::string> args;
        for (const auto& [name, t] : timeNs_)
            if (name.rfind(p.ours + "/", 0) == 0)
                args.insert(name.substr(p.ours.size() + 1));
        for (const std::string& arg : args) {
            const auto o = timeNs_.find(p.ours + "/" + arg);
            const auto b = timeNs_.find(p.baseline + "/" + arg);
            if (o == timeNs_.end() || b == timeNs_.end())
                continue;
            const double ratio = o->second / b->second;
            std::printf("%-44s %10s %12.2f %12.2f %7.2f %7.2f %s\n", p.label.c_str(), arg.c_str(), o->second / 1e6,
                        b->second / 1e6, ratio, p.target, ratio <= p.target ? "ok" : "OVER");
        }
    }
    for (const auto& [name, counters] : counters_) {
        const auto m = counters.find("mem_per_text");
        if (m != counters.end())
            std::printf("%-44s snapshot bytes / cell text bytes = %.3f (target 1.50)\n", name.c_str(), m->second);
    }
    std::fflush(stdout);
}
