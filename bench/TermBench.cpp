// The browser's search for one term of each kind, the same statement run with
// the program's case-folding LIKE and with SQLite's own ASCII-only LIKE.

#include "BareDb.h"
#include "BenchData.h"

#include "statements/SearchStatement.h"

#include <benchmark/benchmark.h>

namespace {

// The database comes from BenchData::withTerms for the row count in the benchmark's argument, and
// ourLike selects between the program's case-folding LIKE and SQLite's own; the statement is built
// once, outside the timed loop.
void runSearch(benchmark::State& state, const char* term, bool ourLike)
{
    BareDb db(BenchData::withTerms(state.range(0)), ourLike);
    const QString sql = SearchStatement::forText(QString::fromUtf8(term));
    // Holds only the last run's result size, so result_kib reports one run's bytes, not a sum.
    size_t bytes = 0;
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(bytes = db.readAll(sql));
    state.counters["result_kib"] = double(bytes) / 1024.0;
}

void Term_Ours(benchmark::State& state, const char* term)
{
    runSearch(state, term, true);
}

void Term_Native(benchmark::State& state, const char* term)
{
    runSearch(state, term, false);
}

void sizes(benchmark::internal::Benchmark* b)
{
    // Each term is timed at 100,000 and 1,000,000 rows, in milliseconds of wall-clock time.
    b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Each use registers two benchmarks with the same kind name, one per LIKE, so their results can be
// compared pairwise.
#define KAMPELO_TERM(kind, term)                                                                                       \
    BENCHMARK_CAPTURE(Term_Ours, kind, term)->Apply(sizes);                                                            \
    BENCHMARK_CAPTURE(Term_Native, kind, term)->Apply(sizes);

KAMPELO_TERM(ascii, "offerte 1")
KAMPELO_TERM(with_k, "tekening")
KAMPELO_TERM(with_s, "polis")
KAMPELO_TERM(umlaut, "müller")
KAMPELO_TERM(sharp_s, "straße")
KAMPELO_TERM(greek, "σοφία")
KAMPELO_TERM(cyrillic, "москва")
KAMPELO_TERM(cjk, "東京")
KAMPELO_TERM(emoji, "📎")

} // namespace
