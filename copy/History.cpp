/*
 * Gives a SQLite file or a server database the change log and checks whether it is there. Setup
 * goes in two steps: the empty table, then finish(), which writes the first version of every
 * unlogged record and only then makes the triggers. On the server, finish() also sets the counter
 * to the highest change so that numbers given out at commit follow on from there. Every failure is
 * raised as a Target CopyError that names the database.
 */
#include "copy/History.h"

#include "copy/CopyError.h"
#include "copy/HistorySchema.h"
#include "copy/ServerDatabase.h"
#include "data/engine/HistoryTable.h"
#include "data/sqlite/SqliteHandles.h"

namespace History {
namespace {

[[noreturn]] void fail(const std::string& name, const std::string& what)
{
    throw CopyError(CopyError::Kind::Target, name + ": " + what);
}

void exec(sqlite3* db, const std::string& name, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message that exec filled in is preferred, with the connection's last message as the
        // fallback; it is copied before err is freed.
        const std::string m = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        fail(name, m);
    }
}

} // namespace

bool onFile(sqlite3* db, const std::string& name)
{
    sqlite3_stmt* raw = nullptr;
    // Counts the tables whose name is bound to ?1; a count above zero means the log is there.
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?1", -1, &raw,
                           nullptr)
        != SQLITE_OK)
        fail(name, sqlite3_errmsg(db));
    const SqliteStatement statement(raw);
    if (sqlite3_bind_text(raw, 1, HistoryTable::kTable, -1, SQLITE_STATIC) != SQLITE_OK
        || sqlite3_step(raw) != SQLITE_ROW)
        fail(name, sqlite3_errmsg(db));
    return sqlite3_column_int64(raw, 0) > 0;
}

bool onServer(ServerDatabase& database)
{
    // to_regclass gives NULL for a missing table, and a text result carries PostgreSQL's true as
    // "t".
    return database.scalar("SELECT to_regclass('public.kampelorivandra_hist') IS NOT NULL") == "t";
}

void makeTable(sqlite3* db, const std::string& name)
{
    exec(db, name, kHistoryFileSchema);
}

void makeTable(ServerDatabase& database)
{
    database.exec(kHistoryServerSchema, "making the change log");
}

void finish(sqlite3* db, const std::string& name, const char* firstKind, const std::string& who)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, kHistoryFileFirstVersions, -1, &raw, nullptr) != SQLITE_OK)
        fail(name, sqlite3_errmsg(db));
    const SqliteStatement statement(raw);
    if (sqlite3_bind_text(raw, 1, firstKind, -1, SQLITE_STATIC) != SQLITE_OK
        || sqlite3_bind_text(raw, 2, who.data(), int(who.size()), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_step(raw) != SQLITE_DONE)
        fail(name, sqlite3_errmsg(db));
    // The triggers come only after the first versions are in, the order that HistorySchema.h
    // relies on.
    exec(db, name, kHistoryFileTriggers);
}

void finish(ServerDatabase& database, const char* firstKind)
{
    const char* values[1] = {firstKind};
    // firstKind is passed as the text parameter $1 instead of being spliced into the SQL.
    const PgResult result(
        PQexecParams(database.handle(), kHistoryServerFirstVersions, 1, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        fail(database.name(),
             "the first versions of the change log: " + ServerDatabase::messageOf(PQresultErrorMessage(result.get())));
    // The counter has to equal the highest change so that hist_number's first commit numbers right
    // after the first versions.
    database.exec(kHistoryServerCounter, "numbering the change log");
    database.exec(kHistoryServerTriggers, "making the change log's triggers");
}

void add(sqlite3* db, const std::string& name, const char* firstKind, const std::string& who)
{
    makeTable(db, name);
    finish(db, name, firstKind, who);
}

void add(ServerDatabase& database, const char* firstKind)
{
    makeTable(database);
    finish(database, firstKind);
}

} // namespace History
