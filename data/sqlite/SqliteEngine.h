#pragma once

#include "data/engine/Engine.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/SqliteHandles.h"
#include "data/sqlite/SqliteLiterals.h"

#include <chrono>
#include <memory>

// What a statement with Access::ReadOnly may do while it is prepared and run;
// defined where the engine installs it.
struct ReadingRule;

// The embedded engine: a SQLite database file, with the LIKE that folds every
// letter and a wait for another copy's write lock. A statement with
// Access::ReadOnly (the filter's, which the user may have typed) is prepared
// and run under a rule that lets it only read: select, read columns and call
// functions that only compute. Anything else it holds (a PRAGMA, ATTACH, a
// transaction, a write, load_extension, ...) is refused before it acts: some
// of SQLite's statements act while they are prepared already. The program's
// own statements with Access::ReadWrite are not held to the rule. A statement
// with Access::ReadOnly also runs under the engine's read-only time limit
// (Engine), which a progress handler of the connection holds it to; the same
// handler calls the waits of an open StatementWatch.
class SqliteEngine : public Engine {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;
    // The steps of the engine's program between two calls of the progress
    // handler: often enough for a wait every few milliseconds, seldom enough
    // to cost nothing measurable.
    static constexpr int kProgressSteps = 1000;

    using Deadline = std::chrono::steady_clock::time_point;

    // Opens the existing database file at path, for reading and writing; never
    // creates one. Raises EngineError with the engine's words only, of the
    // kind CannotOpen when the file is missing or cannot be opened,
    // NotADatabase when it is no database, and OldFormat, naming the file
    // where it lies as the subject, for a database file of the older format
    // (Jet); the connection words them (UserMessages::opening()).
    explicit SqliteEngine(const QString& path);
    ~SqliteEngine() override;
    // The progress handler and the rule hold the engine's address.
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    // A statement that SQLite refuses, or that fails as it runs, raises
    // EngineError of the kind that kindOf() gives its result code, with the
    // engine's words only (EngineError::fromEngine()); one that runs into a
    // database this user may only read names the file as the error's
    // subject. With Access::ReadOnly, a statement that holds
    // anything but reading raises EngineError naming what was refused, before
    // any of it acts.
    std::unique_ptr<PreparedStatement> prepare(const QString& command, Access access) override;
    // Judges command by preparing it under the reading rule: refused names the
    // first thing the rule refused, empty when the rule let it through.
    bool couldChange(const QString& command, QString& refused) override;
    // True when Id is the table's rowid (INTEGER PRIMARY KEY).
    bool wholeNumberIds(const QString& table) override;
    // The rowid of the last row inserted, which is the Id of a table whose Id
    // is its INTEGER PRIMARY KEY (as kampelo-makedb makes it).
    std::optional<qint64> lastInsertId() override;
    // In a transaction that waits for another copy's write as a statement
    // does, when the file holds the change log.
    void writeSigned(const std::function<void()>& write) override;
    // Interrupts the connection's running statement (sqlite3_interrupt).
    void interrupt() noexcept override;
    const SqlLiterals& literals() const override { return literals_; }

    // Where SQLite stands in a statement's life when a call fails.
    enum class Stage {
        Prepare, // the text was being read: a plain error means SQLite did not understand it
        Step,    // the statement ran: a plain error means it could not be worked out with its values
    };
    // The kind of failure that SQLite's result code (primary or extended)
    // stands for at stage; Other for a code that is no failure or that the
    // program has no kind for. Pure: it looks at nothing but its arguments.
    static EngineError::Kind kindOf(int code, Stage stage = Stage::Step);

    // Whether the database holds a table of that name.
    bool hasTable(const QString& name);
    // Whether the engine finds the open file moved or removed from its path,
    // so that its path now leads elsewhere or nowhere. Raises nothing.
    bool fileMoved();
    sqlite3* handle() const { return db_.get(); }

    // For the engine's statements. The time limit of a reader that starts
    // now; raises as Engine::startReading().
    std::chrono::milliseconds startReadingStatement() const;
    // The steps of one statement, from one call to its end: a reader's
    // deadline applies, and the open watch waits, only while they last.
    class Steps {
    public:
        Steps(SqliteEngine& engine, std::optional<Deadline> deadline);
        ~Steps();
        Steps(const Steps&) = delete;
        Steps& operator=(const Steps&) = delete;
        // The error for a step that failed: ended at the deadline or by a
        // stop, else otherwise.
        EngineError failure(const EngineError& otherwise) const;

    private:
        SqliteEngine& engine_;
    };

private:
    static int onProgress(void* engine);

    // Prepares command, which must be exactly one statement; a null statement
    // and the engine's message when it does not prepare. With a refused text,
    // it is prepared under the reading rule, and a statement that the rule
    // refuses does not prepare: refused then names what the rule refused.
    // failedCode, when given, is SQLite's result code when SQLite itself did
    // not prepare the text (error then holds its own words only), else 0.
    SqliteStatement prepareOne(const QString& command, QString& error, QString* refused, int* failedCode = nullptr);
    // Runs the engine's own sql (one or more statements); raises EngineError
    // as a failed write does.
    void execOwn(const char* sql);
    // The highest change number of the file's change log (0 for an empty
    // one); nullopt when the file keeps none. Raises EngineError.
    std::optional<sqlite3_int64> highestChange();
    // A statement that reads and shows rows, which is all that read-only access lets run.
    static bool onlyReads(sqlite3_stmt* statement);

    // Declared before the connection, which is closed first: SQLite calls the
    // rule until then.
    std::unique_ptr<ReadingRule> rule_;
    SqliteDb db_;
    bool stepping_ = false;            // a statement's steps are under way (Steps)
    std::optional<Deadline> deadline_; // when the stepping statement must end; none for a writer
    bool timedOut_ = false;            // the progress handler ended it at its deadline
    SqliteLiterals literals_;
    // The signing's statements, kept between writes; finalized before the
    // connection closes (declared after it).
    SqliteStatement highestChange_;
    SqliteStatement sign_;
};
