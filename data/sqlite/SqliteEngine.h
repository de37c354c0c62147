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
    // cannot be opened or is not a database; for a database file of the older
    // format (Jet), the error names the command that copies it into one of
    // this program's.
    explicit SqliteEngine(const QString& path);

    // A statement that runs into a database this user may only read raises
    // EngineError saying so, and what the administrator changes.
    std::unique_ptr<PreparedStatement> prepare(const QString& command, Access access) override;
    bool couldChange(const QString& command) override;
    // The rowid of the last row inserted, which is the Id of a table whose Id
    // is its INTEGER PRIMARY KEY (as kampelo-makedb makes it).
    std::optional<qint64> lastInsertId() override;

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
