#pragma once

#include "data/engine/Engine.h"
#include "data/sqlite/SqliteHandles.h"

// The embedded engine: a SQLite database file, with the LIKE that folds every
// letter and a wait for another copy's write lock.
class SqliteEngine : public Engine {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens the existing database file at path, for reading and writing; never
    // creates one. Raises EngineError naming the file when it is missing,
    // cannot be opened or is not a database.
    explicit SqliteEngine(const QString& path);

    std::unique_ptr<PreparedStatement> prepare(const QString& command, Access access) override;
    bool couldChange(const QString& command) override;

    // Whether the database holds a table of that name.
    bool hasTable(const QString& name);
    sqlite3* handle() const { return db_.get(); }

private:
    // Prepares command, which must be exactly one statement; a null statement
    // and the engine's message when it does not prepare.
    SqliteStatement prepareOne(const QString& command, QString& error);
    // A statement that reads and shows rows, which is all that read-only access lets run.
    static bool onlyReads(sqlite3_stmt* statement);

    SqliteDb db_;
};
