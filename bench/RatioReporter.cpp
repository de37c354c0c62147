/*
 * Keeps each benchmark's repetitions while the console table prints, then prints comparison tables
 * once every run has ended. ReportRuns files each kept run's real and CPU times, in nanoseconds,
 * and its counters under its name with the options stripped. Finalize matches every added pair's
 * runs by argument and compares their medians, so addPair must be called before Finalize.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <set>

void RatioReporter::addPair(std::string label, std::string ours, std::string baseline, double target)
{
    pairs_.push_back({std::move(label), std::move(ours), std::move(baseline), target});
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    // Only the aggregate rows are printed; a benchmark run without repetitions has none, so all of
    // its runs are printed instead.
    std::vector<Run> shown;
    for (const Run& r : runs)
        if (r.run_type == Run::RT_Aggregate)
            shown.push_back(r);
    ConsoleReporter::ReportRuns(shown.empty() ? runs : shown);
    for (const Run& r : runs) {
        // Failed runs and aggregates are skipped, so each stored time is one repetition's.
        if (r.error_occurred || r.run_type != Run::RT_Iteration)
            continue;
        // Each option is cut together with everything after it, so Reload_Server/100000/real_time
        // becomes Reload_Server/100000.
        std::string name = r.benchmark_name();
        // The benchmark's name and its argument only, without the options.
        for (const std::string option : {"/min_time:", "/iterations:", "/repeats:", "/process_time", "/real_time"})
            if (const size_t at = name.find(option); at != std::string::npos)
                name.erase(at);
        // Converted to nanoseconds so that runs in different units compare: 2.5 ms becomes 2.5e6.
        const double toNs = r.time_unit == benchmark::kMillisecond ? 1e6
            : r.time_unit == benchmark::kMicrosecond               ? 1e3
                                                                   : 1.0;
        timeNs_[name].push_back(r.GetAdjustedRealTime() * toNs);
        cpuNs_[name].push_back(r.GetAdjustedCPUTime() * toNs);
        // Each later repetition overwrites the counter, so the last one's value remains.
        for (const auto& [key, counter] : r.counters)
            counters_[name][key] = counter.value;
    }
}

RatioReporter::Times RatioReporter::summary(std::vector<double> t)
{
    // For 1, 2, 3, 5 the median is (2 + 3) / 2 = 2.5 and the spread is (5 - 1) / 2.5 = 1.6,
    // printed as 160%.
    std::sort(t.begin(), t.end());
    const size_t n = t.size();
    Times times;
    times.median = n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    times.spread = (t.back() - t.front()) / times.median;
    return times;
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\nMedians of the repetitions; spread = (slowest - fastest) / median; cpu ratio = the same in CPU time "
                "(of all threads, for the loads); target: the most the ratio may be.\n");
    std::printf("%-44s %-18s %10s %7s %12s %7s %7s %9s %7s\n", "comparison", "records", "ours ms", "spread",
                "baseline ms", "spread", "ratio", "cpu ratio", "target");
    for (const Pair& p : pairs_) {
        std::set<std::string> args;
        // An rfind at position 0 tests for a prefix. The slash keeps Reload_ServerBare out of
        // Reload_Server's arguments, and the set sorts the arguments and removes duplicates.
        for (const auto& [name, t] : timeNs_)
            if (name.rfind(p.ours + "/", 0) == 0)
                args.insert(name.substr(p.ours.size() + 1));
        for (const std::string& arg : args) {
            // An argument that only one side ran gives no row.
            if (timeNs_.count(p.ours + "/" + arg) == 0 || timeNs_.count(p.baseline + "/" + arg) == 0)
                continue;
            const Times o = summary(timeNs_.at(p.ours + "/" + arg));
            const Times b = summary(timeNs_.at(p.baseline + "/" + arg));
            const double cpuRatio
                = summary(cpuNs_.at(p.ours + "/" + arg)).median / summary(cpuNs_.at(p.baseline + "/" + arg)).median;
            // The ok or OVER verdict compares the real-time ratio with the target.
            const double ratio = o.median / b.median;
            std::printf("%-44s %-18s %10.2f %6.1f%% %12.2f %6.1f%% %7.2f %9.2f %7.2f %s\n", p.label.c_str(),
                        arg.c_str(), o.median / 1e6, o.spread * 100, b.median / 1e6, b.spread * 100, ratio, cpuRatio,
                        p.target, ratio <= p.target ? "ok" : "OVER");
        }
    }
    // What a fault costs here, as PageFault_Cost measured it: by touch, and
    // with the pages provided in one call beforehand (as the snapshot's are).
    const auto perPage = [&](const char* run) {
        // -1 marks a missing run or counter; the costs below are printed only when both exist.
        const auto c = counters_.find(run);
        if (c == counters_.end() || c->second.count("cpu_us_per_page") == 0)
            return -1.0;
        return c->second.at("cpu_us_per_page");
    };
    const double touched = perPage("PageFault_Cost/0"), provided = perPage("PageFault_Cost/1");
    if (touched >= 0 && provided >= 0)
        std::printf("a page fault costs %.2f us of CPU time by touch, %.2f us when provided beforehand\n", touched,
                    provided);
    for (const auto& [name, counters] : counters_) {
        const auto f = counters.find("faults");
        // Faults times microseconds per fault, divided by 1e3, gives milliseconds: 50000 faults at
        // 0.2 us is 10 ms.
        if (f == counters.end() || name.rfind("PageFault_Cost", 0) == 0)
            continue;
        std::printf("%-44s page faults per load = %.0f", name.c_str(), f->second);
        if (touched >= 0 && provided >= 0)
            std::printf(" (%.1f ms at %.2f us, %.1f ms at %.2f us)", f->second * provided / 1e3, provided,
                        f->second * touched / 1e3, touched);
        std::printf("\n");
    }
    for (const auto& [name, counters] : counters_) {
        const auto cold = counters.find("cold_ratio");
        const auto warm = counters.find("warm_ratio");
        // The rounds counter is read with at, so a run reporting both ratios must report it too.
        if (cold != counters.end() && warm != counters.end())
            std::printf("%-44s in rounds of bare, cold, warm: median ratio cold %.2f, warm %.2f (%.0f rounds)\n",
                        name.c_str(), cold->second, warm->second, counters.at("rounds"));
    }
    for (const auto& [name, counters] : counters_) {
        const auto m = counters.find("mem_per_text");
        // Snapshot, resident and huge-page sizes are appended, each only when present.
        if (m == counters.end())
            continue;
        const auto rss = counters.find("rss_mib");
        std::printf("%-44s snapshot bytes / cell text bytes = %.3f", name.c_str(), m->second);
        const auto snapshot = counters.find("snapshot_mib");
        if (snapshot != counters.end())
            std::printf(" (%.1f MiB)", snapshot->second);
        const auto huge = counters.find("huge_mib");
        if (rss != counters.end())
            std::printf(", process resident %.0f MiB", rss->second);
        if (huge != counters.end())
            std::printf(" (%.0f MiB in huge pages)", huge->second);
        std::printf("\n");
    }
    std::fflush(stdout);
}
