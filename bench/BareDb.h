#pragma once

#include "data/sqlite/SqliteHandles.h"

#include <QString>

#include <string>

// A connection of its own to a benchmark database, straight to SQLite, for the
// bare loops that the program's code is measured against.
class BareDb {
public:
    // Opens path read-write; with ourLike the connection's LIKE is the program's
    // case-folding one, otherwise SQLite's own. Exits the process when the file
    // cannot be opened.
    BareDb(const std::string& path, bool ourLike);

    // Prepares sql and steps through every row, reading every column as text, as
    // the program's snapshot does but keeping nothing. Returns the bytes of text
    // read; exits the process when the engine refuses the statement.
    size_t readAll(const QString& sql);

    sqlite3* handle() const { return db_.get(); }

private:
    SqliteDb db_;
};
