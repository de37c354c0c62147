// Benchmarks of the server engine: the grid's full reload from a database
// server against a bare libpq loop reading the same rows as text, the
// browser's search on the server (with its trigram indexes) against the same
// search in a database file, and the start of the program (connect and first
// reload) on both. Run: build/kampelo-server-bench
//
// The server is a private PostgreSQL cluster on this machine, reached over a
// Unix socket (test-server.sh), its files kept in bench-data/server beside the
// executable. The records are those of the file benchmarks (kampelo-makedb
// --records N), copied into a server database of the same layout on first use
// (a few minutes for 1M records, the trigram indexes included).
//
// The cost of the change log: the program's guarded update of one record and
// its commit, on a database with the log and on the same records without it,
// on both engines; beside it the whole Update as the user meets it, the
// reload of the grid included; and the log's size per version.

#include "BenchData.h"
#include "RatioReporter.h"
#include "copy/CopyText.h"

#include "copy/History.h"
#include "copy/NewRecordSource.h"
#include "copy/ServerDatabase.h"
#include "copy/ServerSchema.h"
#include "copy/SqliteSink.h"
#include "copy/TableCopier.h"
#include "data/Connection.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/engine/HistoryTable.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/postgres/PostgresHandles.h"
#include "data/sqlite/SqliteHandles.h"
#include "session/RecordSession.h"
#include "statements/FullTable.h"
#include "statements/SearchStatement.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

std::filesystem::path g_dataFolder;
std::string g_serverAddress; // "host=... port=..."

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "kampelo-server-bench: %s\n", message.c_str());
    std::exit(1);
}

std::string quotedForShell(const std::string& text)
{
    return "'" + text + "'";
}

// The private server: started for the run, stopped at its end.
class PrivateServer {
public:
    PrivateServer()
        : state_(g_dataFolder / "server-state")
    {
        const std::string command = quotedForShell(KAMPELO_SERVER_SCRIPT) + " start " + quotedForShell(state_.string())
            + " " + quotedForShell((g_dataFolder / "server").string()) + " >/dev/null";
        if (std::system(command.c_str()) != 0)
            fail("could not start the private server");
        std::ifstream in(state_ / "connection");
        if (!std::getline(in, g_serverAddress))
            fail("the private server is unavailable: " + (state_ / "unavailable").string());
    }
    ~PrivateServer()
    {
        const std::string command = quotedForShell(KAMPELO_SERVER_SCRIPT) + " stop " + quotedForShell(state_.string());
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "kampelo-server-bench: could not stop the private server\n");
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

private:
    std::filesystem::path state_;
};

std::string serverDatabaseName(long records, bool history)
{
    return "kampelo_bench_" + std::to_string(records) + (history ? "_hist" : "");
}

std::string connectionTo(const std::string& database, const std::string& user = "kampelo")
{
    return g_serverAddress + " dbname=" + database + " user=" + user;
}

PgConnection connect(const std::string& info)
{
    PgConnection connection(PQconnectdb(info.c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK)
        fail(PQerrorMessage(connection.get()));
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

void exec(PGconn* connection, const std::string& sql)
{
    const PgResult result(PQexec(connection, sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(PQresultErrorMessage(result.get()));
}

// value as a field of COPY's text format.
void appendCopyField(std::string& out, const unsigned char* value, int size)
{
    if (value == nullptr)
        out += "\\N";
    else
        CopyText::appendEscaped(out, {reinterpret_cast<const char*>(value), size_t(size)});
}

// The server database with the records of the file benchmark of that size,
// copied over on first use; with history, with the change log too (every
// record's first version).
std::string serverWith(long records, bool history = false)
{
    std::string name = serverDatabaseName(records, history);
    {
        const PgConnection admin = connect(connectionTo("postgres", "postgres"));
        const PgResult found(PQexec(admin.get(), ("SELECT 1 FROM pg_database WHERE datname = '" + name + "'").c_str()));
        if (PQntuples(found.get()) == 1)
            return name;
        std::fprintf(stderr, "copying %ld records to the server database %s...\n", records, name.c_str());
        exec(admin.get(), "DROP DATABASE IF EXISTS " + name + "_new"); // left by an interrupted copy
        exec(admin.get(),
             "CREATE DATABASE " + name
                 + "_new OWNER kampelo TEMPLATE template0 ENCODING 'UTF8' "
                   "LC_COLLATE 'C' LC_CTYPE 'C.UTF-8'");
    }
    {
        const PgConnection server = connect(connectionTo(name + "_new"));
        exec(server.get(), "SET search_path = kampelo, pg_catalog, public; SET maintenance_work_mem = '512MB'");
        exec(server.get(), std::string("BEGIN;") + kKampelorivandraServerSchema + "COMMIT;");
        {
            const PgResult copy(PQexec(server.get(),
                                       "COPY Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) "
                                       "FROM STDIN"));
            if (PQresultStatus(copy.get()) != PGRES_COPY_IN)
                fail(PQresultErrorMessage(copy.get()));
        }

        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(BenchData::generated(records).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            fail("cannot open the file benchmark's database");
        const SqliteDb file(raw);
        sqlite3_stmt* rawStatement = nullptr;
        if (sqlite3_prepare_v2(file.get(), "SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1", -1,
                               &rawStatement, nullptr)
            != SQLITE_OK)
            fail(sqlite3_errmsg(file.get()));
        const SqliteStatement rows(rawStatement);
        std::string line;
        while (sqlite3_step(rows.get()) == SQLITE_ROW) {
            line.clear();
            for (int c = 0; c < 4; ++c) {
                if (c > 0)
                    line += '\t';
                appendCopyField(line, sqlite3_column_text(rows.get(), c), sqlite3_column_bytes(rows.get(), c));
            }
            line += '\n';
            if (PQputCopyData(server.get(), line.data(), int(line.size())) != 1)
                fail(PQerrorMessage(server.get()));
        }
        if (PQputCopyEnd(server.get(), nullptr) != 1)
            fail(PQerrorMessage(server.get()));
        while (PgResult result{PQgetResult(server.get())}) {
            if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
                fail(PQresultErrorMessage(result.get()));
        }
        exec(server.get(), kKampelorivandraServerIndexes);
        exec(server.get(), kKampelorivandraServerNextId);
        if (history) {
            ServerDatabase database(connectionTo(name + "_new"));
            database.exec("BEGIN", "begin");
            History::add(database, HistoryTable::kInserted);
            database.exec("COMMIT", "commit");
        }
        exec(server.get(), "VACUUM ANALYZE");
    }
    const PgConnection admin = connect(connectionTo("postgres", "postgres"));
    exec(admin.get(), "ALTER DATABASE " + name + "_new RENAME TO " + name);
    return name;
}

// A database file of the generated records of that size with the change log
// (every record's first version) or without it, made on first use.
std::string historyFile(long records, bool history)
{
    const auto path
        = g_dataFolder / ((history ? "history-with-" : "history-without-") + std::to_string(records) + ".mdb");
    if (std::filesystem::exists(path))
        return path.string();
    const auto partial = path.string() + ".partial";
    std::filesystem::remove(partial);
    {
        NewRecordSource source(false, records);
        SqliteSink sink(partial, HistoryTable::kInserted);
        TableCopier(source, sink, "the generated records").copyAll();
    }
    if (!history) {
        sqlite3* raw = nullptr;
        if (sqlite3_open_v2(partial.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("cannot open " + partial);
        const SqliteDb file(raw);
        if (sqlite3_exec(file.get(),
                         "DROP TRIGGER Kampelorivandra_hist_inserted; DROP TRIGGER Kampelorivandra_hist_changed; "
                         "DROP TRIGGER Kampelorivandra_hist_renumbered; DROP TRIGGER Kampelorivandra_hist_deleted; "
                         "DROP TABLE Kampelorivandra_hist; VACUUM",
                         nullptr, nullptr, nullptr)
            != SQLITE_OK)
            fail(sqlite3_errmsg(file.get()));
    }
    std::filesystem::rename(partial, path);
    return path.string();
}

// A folder beside the pretended executable "<folder>/Kampelorivandra" holding
// the program's Kampelorivandra.mdb: the benchmark file itself, or a link file
// naming the server database.
std::string programFolder(long records, bool server, bool history = false)
{
    const auto folder
        = g_dataFolder / ((server ? "link-" : "file-") + std::string(history ? "hist-" : "") + std::to_string(records));
    const auto mdb = folder / "Kampelorivandra.mdb";
    static std::set<std::string> written; // the server's socket folder is new each run: links are written anew
    if (std::filesystem::exists(mdb) && (!server || written.count(mdb.string()) > 0))
        return folder.string();
    std::filesystem::remove(mdb);
    written.insert(mdb.string());
    std::filesystem::create_directories(folder);
    if (!server) {
        std::filesystem::create_symlink(historyFile(records, history), mdb);
        return folder.string();
    }
    const std::string link = connectionTo(serverWith(records, history));
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(mdb.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail("cannot write the link file");
    const SqliteDb file(raw);
    const std::string sql = "CREATE TABLE Kampelorivandra_link (ConnectionString TEXT);"
                            "INSERT INTO Kampelorivandra_link VALUES ('"
        + link + "')";
    if (sqlite3_exec(file.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(file.get()));
    return folder.string();
}

// The program's data module on the file or the link of that size, started.
std::unique_ptr<TKampelorivandraDatF1> started(long records, bool server, bool history = false)
{
    auto module = std::make_unique<TKampelorivandraDatF1>(
        QString::fromStdString(programFolder(records, server, history)) + QStringLiteral("/Kampelorivandra"));
    module->DataModuleCreate();
    return module;
}

// The program's start as the user meets it: open the database (connect to the
// server) and load the grid.
void start(benchmark::State& state, bool server)
{
    programFolder(state.range(0), server);
    for ([[maybe_unused]] auto _ : state) {
        auto module = started(state.range(0), server);
        module->Qry1->reload({Statements::kFullTable});
        module->Qry1->finishLoading();
        benchmark::DoNotOptimize(module->Qry1->recordCount());
    }
}
void Start_File(benchmark::State& state)
{
    start(state, false);
}
void Start_Server(benchmark::State& state)
{
    start(state, true);
}

void Reload_Server(benchmark::State& state)
{
    auto module = started(state.range(0), true);
    for ([[maybe_unused]] auto _ : state) {
        module->Qry1->reload({Statements::kFullTable});
        module->Qry1->finishLoading();
        benchmark::DoNotOptimize(module->Qry1->recordCount());
    }
    state.counters["rows"] = double(module->Qry1->recordCount());
}

// The baseline: the same statement through libpq, every cell read as text.
void Reload_ServerBare(benchmark::State& state)
{
    const PgConnection connection = connect(connectionTo(serverWith(state.range(0))));
    const QByteArray sql = Statements::kFullTable.toUtf8();
    for ([[maybe_unused]] auto _ : state) {
        const PgResult result(PQexec(connection.get(), sql.constData()));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            fail(PQresultErrorMessage(result.get()));
        size_t bytes = 0;
        const int rows = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                benchmark::DoNotOptimize(PQgetvalue(result.get(), r, c));
                bytes += size_t(PQgetlength(result.get(), r, c));
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// A second baseline: the same loop in libpq's single-row mode, as the engine
// reads, so that no whole result is held by libpq first.
void Reload_ServerBareRows(benchmark::State& state)
{
    const PgConnection connection = connect(connectionTo(serverWith(state.range(0))));
    const QByteArray sql = Statements::kFullTable.toUtf8();
    for ([[maybe_unused]] auto _ : state) {
        if (PQsendQuery(connection.get(), sql.constData()) != 1 || PQsetSingleRowMode(connection.get()) != 1)
            fail(PQerrorMessage(connection.get()));
        size_t bytes = 0;
        while (PgResult result{PQgetResult(connection.get())}) {
            const ExecStatusType status = PQresultStatus(result.get());
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK)
                fail(PQresultErrorMessage(result.get()));
            for (int r = 0; r < PQntuples(result.get()); ++r) {
                for (int c = 0; c < PQnfields(result.get()); ++c) {
                    benchmark::DoNotOptimize(PQgetvalue(result.get(), r, c));
                    bytes += size_t(PQgetlength(result.get(), r, c));
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// The browser's search for a term in few records ("offerte 4711": a handful
// of the generated keyword lines) and for one in every record ("archief": the
// folder of every note's document).
void search(benchmark::State& state, bool server, const char* term)
{
    auto module = started(state.range(0), server);
    const QString sql = SearchStatement::forText(QString::fromUtf8(term));
    for ([[maybe_unused]] auto _ : state) {
        module->Qry1->reload({sql});
        module->Qry1->finishLoading();
        benchmark::DoNotOptimize(module->Qry1->recordCount());
    }
    state.counters["rows"] = double(module->Qry1->recordCount());
}
void SearchFew_File(benchmark::State& state)
{
    search(state, false, "offerte 4711");
}
void SearchFew_Server(benchmark::State& state)
{
    search(state, true, "offerte 4711");
}
void SearchEvery_File(benchmark::State& state)
{
    search(state, false, "archief");
}
void SearchEvery_Server(benchmark::State& state)
{
    search(state, true, "archief");
}

// The program's Update of one record (a different one each time): the
// record read into the grid and chosen, as Mutate does (not timed), then the
// guarded update and its commit, and with reload also the reload of the grid
// on the record written, as the user meets it (timed).
void update(benchmark::State& state, bool server, bool history, bool reload)
{
    const long records = state.range(0);
    auto module = started(records, server, history);
    RecordSession session(*module->Qry1, *module->Qry2);
    session.describeFields();
    long round = 0;
    for ([[maybe_unused]] auto _ : state) {
        const long id = 1 + (round * 7919) % records;
        module->Qry1->reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id = %1").arg(id)});
        session.chooseCurrentRow();
        RecordSession::Texts texts = session.oldTexts();
        texts.keywords = QStringLiteral("bench %1").arg(round++);
        texts.notesEdited = false;
        const auto start = std::chrono::steady_clock::now();
        if (session.update(texts, QStringLiteral("20301231_235959")).outcome != RecordSession::Outcome::Written)
            fail("the update did not write");
        if (reload) {
            session.showWholeTable();
            module->Qry1->finishLoading();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!history)
        return;
    // The log's size per version, from the same records with and without it.
    if (server) {
        const PgConnection connection = connect(connectionTo(serverWith(records, true)));
        const PgResult size(PQexec(connection.get(),
                                   "SELECT pg_total_relation_size('public.kampelorivandra_hist')::float8 / count(*) "
                                   "FROM public.kampelorivandra_hist"));
        if (PQresultStatus(size.get()) != PGRES_TUPLES_OK)
            fail(PQresultErrorMessage(size.get()));
        state.counters["bytes_per_version"] = std::strtod(PQgetvalue(size.get(), 0, 0), nullptr);
    } else {
        const auto with = double(std::filesystem::file_size(historyFile(records, true)));
        const auto without = double(std::filesystem::file_size(historyFile(records, false)));
        state.counters["bytes_per_version"] = (with - without) / double(records);
    }
}
void Update_File(benchmark::State& state)
{
    update(state, false, false, false);
}
void Update_FileHistory(benchmark::State& state)
{
    update(state, false, true, false);
}
void Update_Server(benchmark::State& state)
{
    update(state, true, false, false);
}
void Update_ServerHistory(benchmark::State& state)
{
    update(state, true, true, false);
}
void UpdateReload_File(benchmark::State& state)
{
    update(state, false, false, true);
}
void UpdateReload_FileHistory(benchmark::State& state)
{
    update(state, false, true, true);
}
void UpdateReload_Server(benchmark::State& state)
{
    update(state, true, false, true);
}
void UpdateReload_ServerHistory(benchmark::State& state)
{
    update(state, true, true, true);
}

void historySizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime();
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Start_File)->Apply(sizes);
BENCHMARK(Start_Server)->Apply(sizes);
BENCHMARK(Reload_Server)->Apply(sizes);
BENCHMARK(Reload_ServerBare)->Apply(sizes);
BENCHMARK(Reload_ServerBareRows)->Apply(sizes);
BENCHMARK(SearchFew_File)->Apply(sizes);
BENCHMARK(SearchFew_Server)->Apply(sizes);
BENCHMARK(SearchEvery_File)->Apply(sizes);
BENCHMARK(SearchEvery_Server)->Apply(sizes);
BENCHMARK(Update_File)->Apply(historySizes);
BENCHMARK(Update_FileHistory)->Apply(historySizes);
BENCHMARK(Update_Server)->Apply(historySizes);
BENCHMARK(Update_ServerHistory)->Apply(historySizes);
BENCHMARK(UpdateReload_File)->Apply(historySizes)->Iterations(5);
BENCHMARK(UpdateReload_FileHistory)->Apply(historySizes)->Iterations(5);
BENCHMARK(UpdateReload_Server)->Apply(historySizes)->Iterations(5);
BENCHMARK(UpdateReload_ServerHistory)->Apply(historySizes)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    g_dataFolder = std::filesystem::absolute(argv[0]).parent_path() / "bench-data";
    BenchData::setFolder(g_dataFolder.string());
    benchmark::Initialize(&argc, argv);
    std::filesystem::create_directories(g_dataFolder);
    const PrivateServer server;
    RatioReporter reporter;
    reporter.addPair("server: grid reload vs bare libpq loop", "Reload_Server", "Reload_ServerBare", 1.3);
    reporter.addPair("server: grid reload vs bare single-row loop", "Reload_Server", "Reload_ServerBareRows", 1.3);
    reporter.addPair("search, few found: server vs file", "SearchFew_Server", "SearchFew_File", 0.2);
    reporter.addPair("search, every one found: server vs file", "SearchEvery_Server", "SearchEvery_File", 2.0);
    reporter.addPair("start (open + first load): server vs file", "Start_Server", "Start_File", 2.0);
    reporter.addPair("file: guarded update + commit, with vs without the change log", "Update_FileHistory",
                     "Update_File", 1.1);
    reporter.addPair("server: guarded update + commit, with vs without the change log", "Update_ServerHistory",
                     "Update_Server", 1.1);
    reporter.addPair("file: Update with the reload, with vs without the change log", "UpdateReload_FileHistory",
                     "UpdateReload_File", 1.1);
    reporter.addPair("server: Update with the reload, with vs without the change log", "UpdateReload_ServerHistory",
                     "UpdateReload_Server", 1.1);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
