/*
 * Opens a raw SQLite connection for the benchmarks, optionally with the program's case-folding
 * LIKE, and reads a query's whole result as text. Any failure prints the engine's message and ends
 * the process.
 */
#include "BareDb.h"

#include "data/sqlite/UnicodeLike.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(sqlite3* db, const char* what)
{
    // A null handle means SQLite could not even allocate one, so there is no message to ask it
    // for.
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "out of memory");
    std::exit(1);
}

} // namespace

BareDb::BareDb(const std::string& path, bool ourLike)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Owned at once, because SQLite can hand back a handle even when opening fails, and that
    // handle must still be closed.
    db_.reset(raw);
    if (rc != SQLITE_OK)
        fail(raw, path.c_str());
    if (ourLike && UnicodeLike::install(raw) != SQLITE_OK)
        fail(raw, "installing the case-folding LIKE");
}

size_t BareDb::readAll(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), utf8.constData(), -1, &raw, nullptr) != SQLITE_OK)
        fail(db_.get(), utf8.constData());
    // Finalizes the statement when readAll returns.
    const SqliteStatement s(raw);
    size_t bytes = 0;
    const int columns = sqlite3_column_count(raw);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        for (int c = 0; c < columns; ++c) {
            // Keeps the conversion to text from being optimized away.
            benchmark::DoNotOptimize(sqlite3_column_text(raw, c));
            bytes += size_t(sqlite3_column_bytes(raw, c));
        }
    // A step that stops with anything but SQLITE_DONE is an error, not the end of the rows.
    if (rc != SQLITE_DONE)
        fail(db_.get(), utf8.constData());
    return bytes;
}
