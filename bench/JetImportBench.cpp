// The import of an older Jet file against mdb-export reading the same table, in
// the same run: wall time and peak memory (the largest resident set of the process
// and of the children it waited for), each measured cold (the file dropped from
// the page cache before every run) and warm (the file read once before).
// Run: build/kampelo-jet-bench. The generated file (50,000 records with memos of
// 1 to 5 KB and every 500th of 250 KB) is made on first use in bench-data/ beside
// the executable.

#include "ChildRun.h"
#include "RatioReporter.h"

#include "copy/Xorshift.h"
#include "tests/copy/jet/JetFileWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 50000;
// Set in main before the first call to jetFile, whose static path takes the folder as it is at
// that first call.
std::filesystem::path g_dataFolder;
// Peak resident memory per run kind, keyed like "import cold" or "mdb-export warm"; the map's
// ordering sorts the printed list by name.
std::map<std::string, double> g_peakMiB;

// Repeats unit until there are at least chars characters, then cuts to exactly chars: unit "ab"
// with chars 5 gives "ababa".
std::string repeatedTo(const std::string& unit, size_t chars)
{
    std::string s;
    while (s.size() < chars)
        s += unit;
    s.resize(chars);
    return s;
}

const std::string& jetFile()
{
    // Built once per process; the file is generated only when missing, written under a ".partial"
    // name and renamed once finished, so an interrupted generation is never taken for a complete
    // file.
    static const std::string path = [] {
        const auto p = g_dataFolder / ("jet-" + std::to_string(kRecords) + ".mdb");
        std::filesystem::create_directories(g_dataFolder);
        if (!std::filesystem::exists(p)) {
            const auto partial = p.string() + ".partial";
            JetFileWriter w(partial);
            w.beginTable("Kampelorivandra_tab1", true);
            Xorshift random;
            const auto rnd = [&random] { return random.next(); };
            std::int32_t id = 0;
            for (int i = 0; i < kRecords; ++i) {
                // Ids rise by 2 when rnd() % 3 == 0 and by 1 otherwise, so they leave gaps;
                // endTable then gets the last id given.
                id += 1 + int(rnd() % 3 == 0);
                JetTestRecord r;
                r.id = id;
                // Every 100th record's keywords end in an emoji.
                r.keywords = "offerte factuur " + std::to_string(rnd() % 100000) + (i % 100 == 0 ? " 😀" : "");
                // Records 0, 500, 1000 and so on get a 250,000-character memo; the rest get 1000
                // to 4999 characters.
                const size_t memo = i % 500 == 0 ? 250000 : 1000 + rnd() % 4000;
                // Every 7th record's memo repeats a line holding a euro sign; the others repeat a
                // path line numbered by the record.
                r.notes = repeatedTo(i % 7 == 0 ? "Prijs 5€, regel met tekst\r\n"
                                                : "G:\\Archief\\stuk_" + std::to_string(i) + ".pdf\r\n",
                                     memo);
                r.stamp = "20240305_101512";
                w.add(r);
            }
            w.endTable(id);
            w.beginTable("Kampelorivandra_tab1_1", false);
            for (int i = 0; i < 1000; ++i)
                w.add({i, "samenvoegen", "regel", "20240101_000000"});
            w.endTable(0);
            w.finish();
            std::filesystem::rename(partial, p);
        }
        return p.string();
    }();
    return path;
}

void measure(benchmark::State& state, const std::string& name, const std::vector<std::string>& argv,
             const std::string& cleanup)
{
    const std::string& source = jetFile();
    // Arg 0 measures cold, arg 1 warm.
    const bool cold = state.range(0) == 0;
    long peak = 0;
    for ([[maybe_unused]] auto _ : state) {
        // The target is removed before each run so every import starts without the previous run's
        // output, and once more after the loop.
        if (!cleanup.empty())
            std::filesystem::remove(cleanup);
        if (cold)
            ChildRun::dropFromCache(source);
        else
            ChildRun::readIntoCache(source);
        const ChildRun::Cost cost = ChildRun::run(argv);
        const double seconds = cost.seconds;
        const long kib = cost.peakKiB;
        // A failed child ends the whole benchmark, not just this iteration.
        if (!cost.ok) {
            state.SkipWithError(("failed: " + argv[0]).c_str());
            return;
        }
        // Manual time: only the child's own seconds count, so the cache dropping or warming above
        // is never timed.
        state.SetIterationTime(seconds);
        // The largest peak over all iterations, in KiB, reported below in MiB.
        peak = std::max(peak, kib);
    }
    if (!cleanup.empty())
        std::filesystem::remove(cleanup);
    state.counters["peak_MiB"] = double(peak) / 1024.0;
    state.counters["file_MiB"] = double(std::filesystem::file_size(source)) / (1024.0 * 1024.0);
    g_peakMiB[name + (cold ? " cold" : " warm")] = double(peak) / 1024.0;
}

void BM_Import(benchmark::State& state)
{
    const std::string target = (g_dataFolder / "jet-import-target.mdb").string();
    // The import's target is also the cleanup path, so it is deleted around every run.
    measure(state, "import", {KAMPELO_MAKEDB, "--copy", jetFile(), target}, target);
}

void BM_MdbExport(benchmark::State& state)
{
    // An empty cleanup path means nothing is removed.
    measure(state, "mdb-export", {"mdb-export", jetFile(), "Kampelorivandra_tab1"}, "");
}

// Three runs each of cold and warm, timed by the child's own seconds.
BENCHMARK(BM_Import)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MdbExport)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    g_dataFolder = std::filesystem::path(argv[0]).parent_path() / "bench-data";
    benchmark::Initialize(&argc, argv);
    // Calls jetFile, so the file is generated if missing before any benchmark starts.
    std::printf("Jet file: %s\n", jetFile().c_str());
    RatioReporter reporter;
    reporter.addPair("Jet import vs mdb-export (arg 0 cold, 1 warm)", "BM_Import", "BM_MdbExport", 1.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\npeak resident memory (MiB):\n");
    for (const auto& [name, mib] : g_peakMiB)
        std::printf("  %-18s %8.1f\n", name.c_str(), mib);
    std::printf("file: %.1f MiB\n", double(std::filesystem::file_size(jetFile())) / (1024.0 * 1024.0));
    benchmark::Shutdown();
    return 0;
}
