// Benchmarks of the engine layer against bare SQLite loops doing the same work:
// the grid's full-table reload, the browser's search, the case-insensitive LIKE
// and a filter's count plus grid reload. Run: build/kampelo-bench
// Databases of 10k, 100k and 1M generated records are made on first use in
// bench-data/ beside the executable.

#include "RatioReporter.h"

#include "data/Connection.h"
#include "data/FieldTable.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/UnicodeLike.h"
#include "statements/FilterStatements.h"
#include "statements/SearchStatement.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::filesystem::path g_dataFolder;

std::string databaseWith(long records)
{
    const auto path = g_dataFolder / ("bench-" + std::to_string(records) + ".mdb");
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(g_dataFolder);
        const std::string command = std::string("'") + KAMPELO_MAKEDB + "' --records " + std::to_string(records) + " '"
            + path.string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "could not create %s\n", path.c_str());
            std::exit(1);
        }
    }
    return path.string();
}

struct Db {
    explicit Db(const std::string& path, bool ourLike)
    {
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        if (ourLike)
            UnicodeLike::install(handle);
    }
    ~Db() { sqlite3_close_v2(handle); }
    sqlite3* handle = nullptr;
};

// The baseline: prepare, step through every row reading every column as text.
size_t bareLoop(sqlite3* db, const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, utf8.constData(), -1, &s, nullptr);
    size_t bytes = 0;
    const int columns = sqlite3_column_count(s);
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            bytes += size_t(sqlite3_column_bytes(s, c));
        }
    sqlite3_finalize(s);
    return bytes;
}

std::unique_ptr<Connection> connectionTo(const std::string& path)
{
    auto con = std::make_unique<Connection>();
    con->setConnectionString(QStringLiteral("Data Source=") + QString::fromStdString(path));
    con->setConnected(true);
    return con;
}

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
        FilterStatements::Rows in;
        in.conditions[0] = {QString(), QStringLiteral("Steekweoorden"),
                            QStringLiteral("Like").leftJustified(45, u' ') + QStringLiteral("like"),
                            QStringLiteral("offerte")};
        in.conditions[1] = {QStringLiteral("Or"), QStringLiteral("Stamp"),
                            QStringLiteral("Greater than or equal").leftJustified(45, u' ') + QStringLiteral(">="),
                            QStringLiteral("20240101")};
        in.sorts[0] = {QStringLiteral("Stamp"), QStringLiteral("Desc")};
        FieldTable fields;
        fields.fill();
        return FilterStatements::compose(in, QStringLiteral("%"), fields);
    }();
    return lines;
}

const QStringList& countLines()
{
    static const QStringList lines = FilterStatements::countStatement(filterLines());
    return lines;
}

void reportSnapshot(benchmark::State& state, const Query& q)
{
    if (const Snapshot* s = q.snapshot()) {
        state.counters["rows"] = double(s->rowCount());
        state.counters["mem_per_text"] = double(s->memoryBytes()) / double(std::max<size_t>(1, s->textBytes()));
    }
}

void Reload_Ours(benchmark::State& state)
{
    auto con = connectionTo(databaseWith(state.range(0)));
    Query q(*con);
    for (auto _ : state) {
        Statements::reload(q, {Statements::kFullTable});
        benchmark::DoNotOptimize(q.recordCount());
    }
    reportSnapshot(state, q);
}

void Reload_Bare(benchmark::State& state)
{
    Db db(databaseWith(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(bareLoop(db.handle, Statements::kFullTable));
}

void Search_Ours(benchmark::State& state)
{
    auto con = connectionTo(databaseWith(state.range(0)));
    Query q(*con);
    for (auto _ : state) {
        Statements::reload(q, {searchSql()});
        benchmark::DoNotOptimize(q.recordCount());
    }
    reportSnapshot(state, q);
}

void Search_Bare(benchmark::State& state)
{
    Db db(databaseWith(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(bareLoop(db.handle, searchSql()));
}

void Search_NativeLike(benchmark::State& state)
{
    Db db(databaseWith(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(bareLoop(db.handle, searchSql()));
}

// The filter's three runs: the count on the side query, the grid reload, and
// the browser's re-execution of the grid statement after the window closed.
void Filter_Ours(benchmark::State& state)
{
    auto con = connectionTo(databaseWith(state.range(0)));
    Query grid(*con), side(*con);
    for (auto _ : state) {
        Statements::reload(side, countLines());
        benchmark::DoNotOptimize(side.fieldByName(QStringLiteral("Expr1000")));
        Statements::reload(grid, filterLines());
        grid.execute();
        grid.open();
        benchmark::DoNotOptimize(grid.recordCount());
    }
    reportSnapshot(state, grid);
}

void Filter_Bare(benchmark::State& state)
{
    Db db(databaseWith(state.range(0)), true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bareLoop(db.handle, countLines().join(QStringLiteral("\r\n"))));
        benchmark::DoNotOptimize(bareLoop(db.handle, filterLines().join(QStringLiteral("\r\n"))));
    }
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Reload_Ours)->Apply(sizes);
BENCHMARK(Reload_Bare)->Apply(sizes);
BENCHMARK(Search_Ours)->Apply(sizes);
BENCHMARK(Search_Bare)->Apply(sizes);
BENCHMARK(Search_NativeLike)->Apply(sizes);
BENCHMARK(Filter_Ours)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Filter_Bare)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    g_dataFolder = std::filesystem::absolute(argv[0]).parent_path() / "bench-data";
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.addPair("grid reload: execute+open vs bare loop", "Reload_Ours", "Reload_Bare", 1.3);
    reporter.addPair("search: execute+open vs bare loop", "Search_Ours", "Search_Bare", 1.3);
    reporter.addPair("our like vs SQLite's like, same search", "Search_Bare", "Search_NativeLike", 1.5);
    reporter.addPair("filter: count+reload+re-execute vs bare", "Filter_Ours", "Filter_Bare", 1.3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
