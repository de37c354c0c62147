// The grid's full-table load against a bare loop over the same statement:
// cold (a new query filling fresh memory, as at start-up), warm (the same query
// reloaded, its memory reused) and a full reload right after a narrow search.

#include "BareDb.h"
#include "BenchData.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "statements/FullTable.h"
#include "statements/SearchStatement.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Resident memory of the process now, in MiB.
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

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

// Minor page faults of the process so far (0 when the system does not tell).
long minorFaults()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return usage.ru_minflt;
}

// Page faults per iteration, counted over the whole loop (the untimed parts fault
// next to nothing in): deterministic where times vary with the machine's load.
class FaultCount {
public:
    explicit FaultCount(benchmark::State& state)
        : state_(state)
        , start_(minorFaults())
    {
    }
    ~FaultCount()
    {
        state_.counters["faults"] = double(minorFaults() - start_) / double(std::max<int64_t>(1, state_.iterations()));
    }

private:
    benchmark::State& state_;
    long start_;
};

void reportSnapshot(benchmark::State& state, const Query& q)
{
    if (const Snapshot* s = q.snapshot()) {
        state.counters["rows"] = double(s->rowCount());
        state.counters["mem_per_text"] = double(s->memoryBytes()) / double(std::max<size_t>(1, s->textBytes()));
        state.counters["rss_mib"] = residentMiB();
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
        q->reload({Statements::kFullTable});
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
    q.reload({Statements::kFullTable});
    {
        const FaultCount faults(state);
        for ([[maybe_unused]] auto _ : state)
            q.reload({Statements::kFullTable});
    }
    reportSnapshot(state, q);
}

// A narrow search (untimed) and then the full reload that clears it (timed).
void Load_AfterSearch(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query q(*con);
    q.reload({Statements::kFullTable});
    const QString narrow = SearchStatement::forText(QStringLiteral("offerte 1234"));
    {
        const FaultCount faults(state);
        for ([[maybe_unused]] auto _ : state) {
            state.PauseTiming();
            q.reload({narrow});
            state.ResumeTiming();
            q.reload({Statements::kFullTable});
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

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
}

BENCHMARK(Load_Cold)->Apply(sizes);
BENCHMARK(Load_Warm)->Apply(sizes);
BENCHMARK(Load_AfterSearch)->Apply(sizes);
BENCHMARK(Load_Bare)->Apply(sizes);

} // namespace
