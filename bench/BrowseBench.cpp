// The browse session on a large table: going to the last record by its Id
// (a look through every record shown), showing all again on the record that
// was current, and the full load as the session makes it beside the query's
// own, which shows what following the grid for the status line costs.

#include "BenchData.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "session/BrowseSession.h"
#include "statements/FullTable.h"

#include <benchmark/benchmark.h>

namespace {

void Browse_GoToLastId(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query grid(*con);
    BrowseSession browse(grid);
    browse.load();
    grid.setRecNo(grid.recordCount() - 1);
    const QString last = grid.fieldByName(QStringLiteral("Id"));
    for ([[maybe_unused]] auto _ : state) {
        grid.setRecNo(0);
        if (browse.goTo(last).kind != BrowseSession::GoTo::Kind::Found)
            state.SkipWithError("the last record was not found");
    }
}

void Browse_ShowAllOnTheLastRecord(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query grid(*con);
    BrowseSession browse(grid);
    browse.load();
    for ([[maybe_unused]] auto _ : state) {
        grid.setRecNo(grid.recordCount() - 1);
        browse.showAll();
        benchmark::DoNotOptimize(grid.recNo());
    }
}

void Browse_Load(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query grid(*con);
    BrowseSession browse(grid);
    browse.load();
    for ([[maybe_unused]] auto _ : state) {
        browse.load();
        benchmark::DoNotOptimize(browse.status().shown);
    }
}

void Browse_LoadWithoutSession(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query grid(*con);
    grid.reload({Statements::kFullTable});
    for ([[maybe_unused]] auto _ : state) {
        grid.reload({Statements::kFullTable});
        benchmark::DoNotOptimize(grid.recordCount());
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(Browse_GoToLastId)->Apply(sizes);
BENCHMARK(Browse_ShowAllOnTheLastRecord)->Apply(sizes);
BENCHMARK(Browse_Load)->Apply(sizes);
BENCHMARK(Browse_LoadWithoutSession)->Apply(sizes);
