// The plain CSV export of kampelo-makedb against sqlite3 -csv writing the same
// table of the same file, in the same run: wall time, CPU time (and so the
// cores used), page faults and peak memory, each measured cold (the database
// dropped from the page cache before every run) and warm (read once before).
// Run: build/kampelo-export-bench [RECORDS]. The database of generated records
// (1,000,000 unless given) is made on first use in bench-data/ beside the
// executable.

#include "BenchData.h"
#include "ChildRun.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Replaced by the first argument that remains after benchmark::Initialize has taken its own flags.
long g_records = 1000000;
std::filesystem::path g_dataFolder;

// Figures beyond time for each command, printed in a table after the benchmarks run.
struct Figures {
    double peakMiB = 0;
    double cores = 0;
    double minorFaults = 0;
    double majorFaults = 0;
    double outMiB = 0;
};
// Keyed by command name plus cold or warm; the map's order keeps both runs of a command next to
// each other.
std::map<std::string, Figures> g_figures;

void measure(benchmark::State& state, const std::string& name, const std::vector<std::string>& argv,
             const std::string& out, bool toStdout)
{
    const std::string source = BenchData::generated(g_records);
    // Argument 0 measures a cold run, any other value a warm one.
    const bool cold = state.range(0) == 0;
    Figures figures;
    double cpu = 0;
    double wall = 0;
    int runs = 0;
    for ([[maybe_unused]] auto _ : state) {
        // The previous run's output is removed, so each run writes a new file.
        std::filesystem::remove(out);
        if (cold)
            ChildRun::dropFromCache(source);
        else
            ChildRun::readIntoCache(source);
        // sqlite3 writes to standard output, which goes to out; makedb is given out as an
        // argument, and its standard output goes to /dev/null.
        const ChildRun::Cost cost = ChildRun::run(argv, toStdout ? out : std::string());
        if (!cost.ok) {
            // One failed run ends this benchmark, and its figures are never recorded.
            state.SkipWithError(("failed: " + argv[0]).c_str());
            return;
        }
        // The recorded time is the child's wall time only, so the cache preparation is not
        // counted.
        state.SetIterationTime(cost.seconds);
        // The peak is the largest of all runs, while the faults are summed here and averaged after
        // the loop.
        figures.peakMiB = std::max(figures.peakMiB, double(cost.peakKiB) / 1024.0);
        figures.minorFaults += double(cost.minorFaults);
        figures.majorFaults += double(cost.majorFaults);
        cpu += cost.cpuSeconds;
        wall += cost.seconds;
        ++runs;
    }
    figures.minorFaults /= runs;
    figures.majorFaults /= runs;
    // Cores used: 6 s of CPU time in 3 s of wall time gives 2.00.
    figures.cores = wall > 0 ? cpu / wall : 0;
    // The size of the last run's output, which is then removed.
    figures.outMiB = double(std::filesystem::file_size(out)) / (1024.0 * 1024.0);
    std::filesystem::remove(out);
    state.counters["peak_MiB"] = figures.peakMiB;
    state.counters["cores"] = figures.cores;
    state.counters["minflt"] = figures.minorFaults;
    state.counters["majflt"] = figures.majorFaults;
    g_figures[name + (cold ? " cold" : " warm")] = figures;
}

void BM_ExportPlainCsv(benchmark::State& state)
{
    const std::string out = (g_dataFolder / "export-ours.csv").string();
    measure(state, "kampelo-makedb --export --plain",
            {KAMPELO_MAKEDB, "--export", "--plain", "--replace", BenchData::generated(g_records), out}, out, false);
}

void BM_Sqlite3Csv(benchmark::State& state)
{
    const std::string out = (g_dataFolder / "export-sqlite3.csv").string();
    measure(state, "sqlite3 -csv",
            {"sqlite3", "-csv", "-readonly", BenchData::generated(g_records),
             "SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1 ORDER BY Id"},
            out, true);
}

// Three runs each, cold and warm, timed from the children's own wall time.
BENCHMARK(BM_ExportPlainCsv)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Csv)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Taken as given, so a relative argv[0] gives a folder relative to the working directory.
    g_dataFolder = std::filesystem::path(argv[0]).parent_path() / "bench-data";
    BenchData::setFolder(g_dataFolder.string());
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        g_records = std::atol(argv[1]);
    // Makes the database, if it is missing, before any benchmark runs.
    std::printf("database: %s\n", BenchData::generated(g_records).c_str());
    RatioReporter reporter;
    reporter.addPair("plain CSV export vs sqlite3 -csv (arg 0 cold, 1 warm)", "BM_ExportPlainCsv", "BM_Sqlite3Csv",
                     1.5);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-40s %9s %6s %12s %8s %9s\n", "run", "peak MiB", "cores", "minor faults", "major", "out MiB");
    for (const auto& [name, f] : g_figures)
        std::printf("%-40s %9.1f %6.2f %12.0f %8.0f %9.1f\n", name.c_str(), f.peakMiB, f.cores, f.minorFaults,
                    f.majorFaults, f.outMiB);
    std::printf("database file: %.1f MiB\n",
                double(std::filesystem::file_size(BenchData::generated(g_records))) / (1024.0 * 1024.0));
    benchmark::Shutdown();
    return 0;
}
