// The grid's full-table load against a bare loop over the same statement:
// cold (a new query filling fresh memory, as at start-up), warm (the same query
// reloaded, taking over the blocks of its result before) and a full reload
// right after a narrow search; and what a page fault costs on this machine,
// for the faults that each load counts.

#include "BareDb.h"
#include "BenchData.h"
#include "FaultCount.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "statements/FullTable.h"
#include "statements/IdSteps.h"
#include "statements/SearchStatement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Of that, the memory in huge pages, in MiB (0 where there are none).
double hugeMiB()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    double kib = 0;
    while (rollup >> key)
        if (key == "AnonHugePages:") {
            rollup >> kib;
            break;
        }
    return kib / 1024.0;
}

// The grid's load of the whole table: in steps by Id, as the program reads it.
void loadTable(Query& q)
{
    q.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
}

void reportSnapshot(benchmark::State& state, const Query& q)
{
    if (const Snapshot* s = q.snapshot()) {
        state.counters["rows"] = double(s->rowCount());
        state.counters["mem_per_text"] = double(s->memoryBytes()) / double(std::max<size_t>(1, s->textBytes()));
        state.counters["snapshot_mib"] = double(s->memoryBytes()) / (1024.0 * 1024.0);
        state.counters["rss_mib"] = BenchData::residentMiB();
        state.counters["huge_mib"] = hugeMiB();
    }
}

// Each iteration loads into a new query whose snapshot is freed afterwards
// (untimed), so that every load faults in fresh pages as the first load at
// start-up does.
void Load_Cold(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    const FaultCount faults(state);
    for ([[maybe_unused]] auto _ : state) {
        auto q = std::make_unique<Query>(*con);
        loadTable(*q);
        state.PauseTiming();
        reportSnapshot(state, *q);
        q.reset();
        state.ResumeTiming();
    }
}

// The same query reloaded: its snapshot's memory is reused.
void Load_Warm(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query q(*con);
    loadTable(q);
    {
        const FaultCount faults(state);
        for ([[maybe_unused]] auto _ : state)
            loadTable(q);
    }
    reportSnapshot(state, q);
}

// A narrow search (untimed) and then the full reload that clears it (timed).
void Load_AfterSearch(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query q(*con);
    loadTable(q);
    const QString narrowText = QStringLiteral("offerte 1234");
    const QString narrow = SearchStatement::forText(narrowText);
    {
        const FaultCount faults(state);
        for ([[maybe_unused]] auto _ : state) {
            state.PauseTiming();
            q.reloadInSteps(narrow, SearchStatement::steps(narrowText));
            state.ResumeTiming();
            loadTable(q);
        }
    }
    reportSnapshot(state, q);
}

void Load_Bare(benchmark::State& state)
{
    BareDb db(BenchData::generated(state.range(0)), true);
    const FaultCount faults(state);
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(db.readAll(Statements::kFullTable));
}

// The bare loop, a cold load and a warm reload timed one after the other,
// round after round: the machine's speed may change from one second to the
// next (a virtual machine shares its host), which moves the medians of the
// benchmarks above, run seconds apart, against each other; the ratios of runs
// within one round do not move with it. Gives the medians of the rounds'
// ratios (counters cold_ratio, warm_ratio).
void Load_Paired(benchmark::State& state)
{
    const std::string path = BenchData::generated(state.range(0));
    BareDb bare(path, true);
    auto con = BenchData::connect(path);
    Query warm(*con);
    loadTable(warm);
    const auto ms = [](auto&& run) {
        const auto start = std::chrono::steady_clock::now();
        run();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> cold, reload;
    for ([[maybe_unused]] auto _ : state) {
        const double bareMs = ms([&] { benchmark::DoNotOptimize(bare.readAll(Statements::kFullTable)); });
        auto q = std::make_unique<Query>(*con);
        const double coldMs = ms([&] { loadTable(*q); });
        state.PauseTiming();
        q.reset();
        state.ResumeTiming();
        const double warmMs = ms([&] { loadTable(warm); });
        cold.push_back(coldMs / bareMs);
        reload.push_back(warmMs / bareMs);
    }
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["cold_ratio"] = median(cold);
    state.counters["warm_ratio"] = median(reload);
    state.counters["rounds"] = double(cold.size());
}

// CPU time of this thread, in microseconds.
double threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// What a page fault costs: writing one byte to each page of 64 MiB of fresh
// memory (range 0 = 0), or the same after the pages were provided in one call
// beforehand (range 0 = 1, as the snapshot's memory is), where the time of
// that call counts too. CPU time per page, in the counter cpu_us_per_page.
void PageFault_Cost(benchmark::State& state)
{
    constexpr size_t kBytes = size_t(64) << 20;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const bool provided = state.range(0) == 1;
    const FaultCount faults(state);
    double cpuUs = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            state.SkipWithError("out of memory");
            break;
        }
        auto* bytes = static_cast<volatile char*>(block);
        state.ResumeTiming();
        const double start = threadCpuUs();
        if (provided && madvise(block, kBytes, MADV_POPULATE_WRITE) != 0)
            state.SkipWithError("the system cannot provide pages in advance");
        for (size_t i = 0; i < kBytes; i += page)
            bytes[i] = 1;
        cpuUs += threadCpuUs() - start;
        state.PauseTiming();
        munmap(block, kBytes);
        state.ResumeTiming();
    }
    state.counters["cpu_us_per_page"]
        = cpuUs / (double(std::max<int64_t>(1, state.iterations())) * (double(kBytes) / double(page)));
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)
        ->Arg(100000)
        ->Arg(1000000)
        ->Arg(5000000)
        ->Arg(10000000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        // The CPU time of every thread, the snapshot's packer included.
        ->MeasureProcessCPUTime()
        ->MinTime(1.0);
}

BENCHMARK(Load_Cold)->Apply(sizes);
BENCHMARK(Load_Warm)->Apply(sizes);
BENCHMARK(Load_AfterSearch)->Apply(sizes);
BENCHMARK(Load_Bare)->Apply(sizes);
// Rounds enough for a median that one slow second does not move.
void paired(benchmark::internal::Benchmark* b, int64_t records, int64_t rounds)
{
    b->Arg(records)->Iterations(rounds)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(Load_Paired)->Apply([](auto* b) { paired(b, 10000, 101); });
BENCHMARK(Load_Paired)->Apply([](auto* b) { paired(b, 100000, 31); });
BENCHMARK(Load_Paired)->Apply([](auto* b) { paired(b, 1000000, 11); });
BENCHMARK(Load_Paired)->Apply([](auto* b) { paired(b, 5000000, 7); });
BENCHMARK(Load_Paired)->Apply([](auto* b) { paired(b, 10000000, 5); });
BENCHMARK(PageFault_Cost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
