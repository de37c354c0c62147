#pragma once

#include "data/engine/Engine.h"
#include "data/postgres/PostgresColumns.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/postgres/PostgresHandles.h"
#include "data/postgres/PostgresLiterals.h"
#include "store/Snapshot.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// The server engine: a PostgreSQL database reached through libpq, that several
// copies of the program on several machines share.
//
// Each statement runs on its own, in autocommit; none leaves a transaction
// open. A statement with Access::ReadOnly runs inside a read-only transaction
// that is rolled back afterwards, so the server refuses any change and nothing
// it set outlives it; it runs under the engine's read-only time limit, which
// the server holds it to (statement_timeout), and the advisory locks it
// took are given back with its transaction. A writer waits up to kLockTimeoutMs for another copy's
// row lock, then fails with the server's message. When the connection is lost
// (the server restarted), the statement in progress raises EngineError and the
// next statement connects again.
class PostgresEngine : public Engine {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kLockTimeoutMs = PostgresConnectionString::kLockTimeoutMs;

    // Connects to the server that link, the connection string read from the
    // link file linkFile, names (see PostgresConnectionString), then applies the
    // program's own settings after the link's. Raises EngineError naming
    // linkFile when link is unfit; when the server cannot be reached, the
    // sign-in is refused, or the database lacks what kampelo-makedb puts in
    // it, with the kind of failure and the server's words only
    // (PostgresSignIn::open()), which the connection words.
    PostgresEngine(const QString& link, const QString& linkFile);
    ~PostgresEngine() override;

    PostgresEngine(const PostgresEngine&) = delete;
    PostgresEngine& operator=(const PostgresEngine&) = delete;

    // Refuses, before anything is sent, a command holding a NUL character,
    // empty text or more than one statement; then has the server prepare it,
    // which checks it and tells its result columns. Raises EngineError with
    // the server's message when it is refused.
    std::unique_ptr<PreparedStatement> prepare(const QString& command, Access access) override;

    // A statement without result columns could change the database; one with
    // them could when the server's plan for it changes a table or locks rows
    // (the plan is made, never run). Calling a function that writes is not
    // seen here; a read-only transaction refuses it when the statement runs.
    // Connects again first when the connection was lost, raising EngineError
    // when the server cannot be reached. The server names nothing: refused
    // stays empty.
    bool couldChange(const QString& command, QString& refused) override;

    // True when the table's column id is of a whole-number type and may not
    // be NULL. Connects again first when the connection was lost, raising
    // EngineError when the server cannot be reached.
    bool wholeNumberIds(const QString& table) override;

    // The last value that this connection's session took from a sequence (the
    // identity of the main table's Id, after an INSERT); nullopt when the
    // session took none, as after connecting anew.
    std::optional<qint64> lastInsertId() override;

    // Asks the server to cancel the statement in progress (a cancel request
    // on a connection of its own); it then ends with an error of kind Stopped.
    void interrupt() noexcept override;

    const SqlLiterals& literals() const override { return literals_; }

    // A statement as prepare() checked it, run by the calls below.
    struct Statement {
        QByteArray text;
        Access access = Access::ReadWrite;
        quint64 serial = 0;      // tells whether the server still holds it prepared
        PostgresColumns columns; // none when it yields no rows
        bool readOnly = false;
    };

    // Runs statement to its end and returns the rows it inserted, updated or
    // deleted. Raises EngineError with the server's message.
    qint64 run(const Statement& statement);

    // Reads up to maxRows more rows of statement's result into snapshot, one
    // row at a time as they arrive; the first call sends the statement and
    // resets snapshot to its columns once the first row (or the end) has come.
    // Returns true once the last row is in and the statement is over. Between
    // calls the statement stays in progress on the connection, and nothing
    // else may be sent. Raises EngineError (the statement is then over);
    // snapshot then holds the rows read so far, or what it held when the
    // statement could not start. With appends, snapshot is never reset: the
    // rows follow those it holds.
    bool readSome(const Statement& statement, Snapshot& snapshot, size_t maxRows, bool appends = false);

    // Stops statement when its rows are still being read: the server is asked
    // to cancel it and what it still sends is dropped. Never throws.
    void abandon(const Statement& statement) noexcept;

private:
    // What came of the statement in progress so far.
    struct Progress {
        quint64 serial = 0;
        PgResult failure;
        QString refusal;
        qint64 changed = 0;
        bool started = false; // rows (or the end) have come: the snapshot was reset
    };

    // Opens a new connection with the program's settings (PostgresSignIn).
    void connect();
    // The open connection; connects again first when the last one was lost.
    // Raises EngineError when another statement's rows are still being read.
    PGconn* live();
    // Sends statement (in a read-only transaction for Access::ReadOnly), its
    // rows one at a time when rowByRow.
    void start(const Statement& statement, bool rowByRow);
    // Takes what the server sends for the statement in progress, appending up
    // to maxRows rows to rowsInto when given. Once it is over, ends it as
    // finish() does and returns the rows it changed; nullopt while more may come.
    std::optional<qint64> collect(const Statement& statement, Snapshot* rowsInto, size_t maxRows);
    // While an open watch waits for the statement in progress: takes in what
    // the server sends until a result is whole, calling the watch's wait
    // between looks at the connection, so that PQgetResult() then returns at once.
    void waitWatched(PGconn* connection);
    // Ends the statement's transaction, if one is open, and raises for failure
    // (a result, or null when none came) or for a transaction the statement left open.
    void finish(const Statement& statement, const PGresult* failure, const QString& refusal);
    // Ends the transaction around statement, if one is open, and gives back
    // the advisory locks of a reader. Returns the failure, null when it worked.
    PgResult endTransaction(const Statement& statement);
    // Raises EngineError for failure (null: the connection's) of a statement
    // with access: of the kind of its SQLSTATE (kindOfState()) with the
    // server's words, naming the role signed in as and its database; a lost connection
    // as ConnectionLost.
    [[noreturn]] void raiseFrom(const PGresult* failure, Access access = Access::ReadWrite);
    [[noreturn]] void raiseLost(const QString& why);

    QByteArray connectionString_;
    PgConnection connection_;
    quint64 preparedSerial_ = 0; // the statement the server holds as its unnamed one, 0 for none
    quint64 lastSerial_ = 0;
    std::optional<Progress> progress_; // the statement whose rows are being read
    bool stopAsked_ = false;           // interrupt() asked the server to cancel the statement in progress
    PostgresLiterals literals_;
};
