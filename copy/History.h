#pragma once

#include <sqlite3.h>

#include <string>

class ServerDatabase;

// Gives a database its change log (data/engine/HistoryTable.h,
// copy/HistorySchema.h) and tells whether it has one. Everything runs in the
// caller's transaction: a database gets its log whole or not at all.
namespace History {

// Whether the database holds the change log. Raises CopyError (Target) when
// it cannot be read.
bool onFile(sqlite3* db, const std::string& name);
bool onServer(ServerDatabase& database);

// Makes the log's table (empty, its triggers not yet there), for a copy
// that brings a log over before finish(). Raises CopyError (Target).
void makeTable(sqlite3* db, const std::string& name);
void makeTable(ServerDatabase& database);

// Gives every record without a version its first one, of the kind firstKind
// (HistoryTable::kAsFound, or kInserted for the records of a new database),
// by who on a file and by the role signed in on a server; then makes the
// triggers that log every change from now on. Raises CopyError (Target).
void finish(sqlite3* db, const std::string& name, const char* firstKind, const std::string& who);
void finish(ServerDatabase& database, const char* firstKind);

// makeTable() and finish() at once. Raises CopyError (Target).
void add(sqlite3* db, const std::string& name, const char* firstKind, const std::string& who);
void add(ServerDatabase& database, const char* firstKind);

} // namespace History
