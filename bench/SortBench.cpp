// Sorting the grid's rows by the keywords, as a click on their title does,
// against SQLite ordering the same table by them (ORDER BY Steekweoorden
// COLLATE NOCASE, every row stepped through and every column read): each cold
// (a new load's rows and a new collation for ours, a new connection and its
// empty page cache for SQLite) and warm (the same rows, the same connection),
// with the page faults per sort, the threads the sort used and the bytes per
// record that the sort holds beside those of the result itself.

#include "BareDb.h"
#include "BenchData.h"
#include "FaultCount.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "session/RowSorter.h"
#include "statements/FullTable.h"
#include "statements/IdSteps.h"
#include "store/Snapshot.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <memory>

namespace {

const QString kOrdered = QStringLiteral("SELECT * FROM Kampelorivandra_tab1 ORDER BY Steekweoorden COLLATE NOCASE");

void reportMemory(benchmark::State& state, const Snapshot& rows)
{
    const double count = std::max(1, rows.rowCount());
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["sort_bytes_per_record"] = double(RowSorter::bytesPerRow(1));
    state.counters["result_bytes_per_record"] = double(rows.memoryBytes()) / count;
}

std::vector<RowSorter::Key> byKeywords(const Snapshot& rows)
{
    return {{rows.columnIndex(QStringLiteral("Steekweoorden")), RowSorter::Compare::Collated, false}};
}

// Each sort on a new load's rows with a new collation (both untimed).
void Sort_OursCold(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    std::unique_ptr<Query> grid;
    {
        const FaultCount faults(state);
        for ([[maybe_unused]] auto _ : state) {
            state.PauseTiming();
            grid = std::make_unique<Query>(*con);
            grid->reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
            const RowSorter sorter;
            state.ResumeTiming();
            benchmark::DoNotOptimize(sorter.order(*grid->snapshot(), byKeywords(*grid->snapshot())));
            state.PauseTiming();
            grid.reset();
            state.ResumeTiming();
        }
    }
    grid = std::make_unique<Query>(*con);
    grid->reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    reportMemory(state, *grid->snapshot());
}

// The same rows sorted again.
void Sort_OursWarm(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query grid(*con);
    grid.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    const RowSorter sorter;
    const std::vector<RowSorter::Key> keys = byKeywords(*grid.snapshot());
    benchmark::DoNotOptimize(sorter.order(*grid.snapshot(), keys));
    {
        const FaultCount faults(state);
        for ([[maybe_unused]] auto _ : state)
            benchmark::DoNotOptimize(sorter.order(*grid.snapshot(), keys));
    }
    reportMemory(state, *grid.snapshot());
}

// Each statement on a new connection (opened untimed).
void Sort_SqliteNocaseCold(benchmark::State& state)
{
    const std::string path = BenchData::generated(state.range(0));
    const FaultCount faults(state);
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<BareDb>(path, false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(db->readAll(kOrdered));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
}

void Sort_SqliteNocaseWarm(benchmark::State& state)
{
    BareDb db(BenchData::generated(state.range(0)), false);
    benchmark::DoNotOptimize(db.readAll(kOrdered));
    const FaultCount faults(state);
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(db.readAll(kOrdered));
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
}

} // namespace

BENCHMARK(Sort_OursCold)->Apply(sizes);
BENCHMARK(Sort_OursWarm)->Apply(sizes);
BENCHMARK(Sort_SqliteNocaseCold)->Apply(sizes);
BENCHMARK(Sort_SqliteNocaseWarm)->Apply(sizes);
