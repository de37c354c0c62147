// The browser's search and a filter's runs against bare loops over the same
// statements, the filter's runs also as the window makes them (reading only,
// watched), and the search with the case-folding LIKE against SQLite's own.

#include "BareDb.h"
#include "BenchData.h"

#include "data/Connection.h"
#include "data/FieldTable.h"
#include "data/Query.h"
#include "data/engine/Engine.h"
#include "data/engine/StatementWatch.h"
#include "statements/SearchStatement.h"

#include "statements/FilterStatements.h"

#include <benchmark/benchmark.h>

namespace {

const QString& searchSql()
{
    static const QString sql = SearchStatement::forText(QStringLiteral("offerte 1"));
    return sql;
}

// A filter as the user composes it: keywords like "offerte" or a recent stamp,
// newest first; the grid and count statements as SQL SHOW and SQL EXECUTE make them.
const QStringList& filterLines()
{
    static const QStringList lines = [] {
        FilterStatements::Filter in;
        in.conditions[0]
            = {QString(), QStringLiteral("Steekweoorden"),
               QStringLiteral("Like").leftJustified(45, u' ') + QStringLiteral("like"), QStringLiteral("offerte")};
        in.conditions[1] = {QStringLiteral("Or"), QStringLiteral("Stamp"),
                            QStringLiteral("Greater than or equal").leftJustified(45, u' ') + QStringLiteral(">="),
                            QStringLiteral("20240101")};
        in.sorts[0] = {QStringLiteral("Stamp"), QStringLiteral("Desc")};
        in.wildcard = QStringLiteral("%");
        FieldTable fields;
        fields.fill();
        return FilterStatements::compose(in, fields);
    }();
    return lines;
}

const QStringList& countLines()
{
    static const QStringList lines = FilterStatements::countStatement(filterLines());
    return lines;
}

void Search_Ours(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query q(*con);
    for ([[maybe_unused]] auto _ : state) {
        q.reload({searchSql()});
        benchmark::DoNotOptimize(q.recordCount());
    }
}

void Search_Bare(benchmark::State& state)
{
    BareDb db(BenchData::generated(state.range(0)), true);
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(db.readAll(searchSql()));
}

void Search_NativeLike(benchmark::State& state)
{
    BareDb db(BenchData::generated(state.range(0)), false);
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(db.readAll(searchSql()));
}

// The filter's three runs: the count on the side query, the grid reload, and
// the browser's re-execution of the grid statement after the window closed.
void Filter_Ours(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query grid(*con), side(*con);
    for ([[maybe_unused]] auto _ : state) {
        side.reload(countLines());
        benchmark::DoNotOptimize(side.fieldByName(QStringLiteral("Expr1000")));
        grid.reload(filterLines());
        grid.execute();
        grid.open();
        benchmark::DoNotOptimize(grid.recordCount());
    }
}

// The same statements as the filter window runs them, only reading: prepared
// and run under the rule that refuses anything else.
void Filter_OursReading(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query grid(*con), side(*con);
    for ([[maybe_unused]] auto _ : state) {
        side.reload(countLines(), Engine::Access::ReadOnly);
        benchmark::DoNotOptimize(side.fieldByName(QStringLiteral("Expr1000")));
        grid.reload(filterLines(), Engine::Access::ReadOnly);
        grid.execute();
        grid.open();
        benchmark::DoNotOptimize(grid.recordCount());
    }
}

// The same three runs as the filter window makes them: only reading, in a
// watched run with one time budget, whose wait (here empty) the engine calls
// every few milliseconds and whose reader's time limit the progress handler
// checks every few steps.
void Filter_Watched(benchmark::State& state)
{
    auto con = BenchData::connect(BenchData::generated(state.range(0)));
    Query grid(*con), side(*con);
    for ([[maybe_unused]] auto _ : state) {
        const StatementWatch watch(con->engine(), [] {});
        side.reload(countLines(), Engine::Access::ReadOnly);
        benchmark::DoNotOptimize(side.fieldByName(QStringLiteral("Expr1000")));
        grid.reload(filterLines(), Engine::Access::ReadOnly);
        grid.execute();
        grid.open();
        benchmark::DoNotOptimize(grid.recordCount());
    }
}

void Filter_Bare(benchmark::State& state)
{
    BareDb db(BenchData::generated(state.range(0)), true);
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(db.readAll(countLines().join(QStringLiteral("\r\n"))));
        benchmark::DoNotOptimize(db.readAll(filterLines().join(QStringLiteral("\r\n"))));
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Search_Ours)->Apply(sizes);
BENCHMARK(Search_Bare)->Apply(sizes);
BENCHMARK(Search_NativeLike)->Apply(sizes);
BENCHMARK(Filter_Ours)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Filter_OursReading)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Filter_Watched)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Filter_Bare)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
