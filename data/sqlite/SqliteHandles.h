#pragma once

#include <sqlite3.h>

#include <memory>

// Owners of SQLite's handles: a handle is closed or finalized by the one object
// that holds it, on every way out of its scope, never by hand on each path.

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

struct SqliteFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// An open database connection; closing it is deferred by SQLite until every
// statement prepared on it is finalized.
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

// A prepared statement.
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;
