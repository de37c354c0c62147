#pragma once

#include "data/Engine.h"
#include "data/PostgresHandles.h"
#include "data/Snapshot.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

// The server engine: a PostgreSQL database reached through libpq, that several
// copies of the program on several machines share.
//
// Each statement runs on its own, in autocommit; none leaves a transaction
// open. A statement with Access::ReadOnly runs inside a read-only transaction
// that is rolled back afterwards, so the server refuses any change and nothing
// it set outlives it. A writer waits up to kLockTimeoutMs for another copy's
// row lock, then fails with the server's message. When the connection is lost
// (the server restarted), the statement in progress raises EngineError and the
// next statement connects again.
class PostgresEngine : public Engine {
public:
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kLockTimeoutMs = 5000;

    // Connects to the server that link, the connection string read from the
    // link file linkFile, names (see PostgresConnectionString), then applies the
    // program's own settings after the link's. Raises EngineError naming
    // linkFile when link is unfit, the server cannot be reached, the sign-in is
    // refused, or the database lacks what kampelo-makedb puts in it.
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
    // when the server cannot be reached.
    bool couldChange(const QString& command) override;

    // A statement as prepare() checked it, run by the calls below.
    struct Statement {
        QByteArray text;
        Access access = Access::ReadWrite;
        quint64 serial = 0;      // tells whether the server still holds it prepared
        QStringList columnNames; // empty when it yields no rows
        std::vector<Snapshot::Kind> columnKinds;
        bool readOnly = false;
    };

    // Runs statement to its end and returns the rows it inserted, updated or
    // deleted. Raises EngineError with the server's message.
    qint64 run(const Statement& statement);

    // Runs statement and appends its rows to snapshot, one row at a time as
    // they arrive, after resetting it to the statement's columns when the
    // first row (or the end) has come. Raises EngineError; snapshot then holds
    // the rows read so far, or what it held when the statement could not start.
    void readInto(const Statement& statement, Snapshot& snapshot);

private:
    // Opens a new connection and applies the program's settings.
    void connect();
    // The open connection; connects again first when the last one was lost.
    PGconn* live();
    // Runs statement, appending its rows to rowsInto when given; returns the
    // rows it changed.
    qint64 execute(const Statement& statement, Snapshot* rowsInto);
    // Ends the statement's transaction, if one is open, and raises for failure
    // (a result, or null when none came) or for a transaction the statement left open.
    void finish(const Statement& statement, const PGresult* failure, const QString& refusal);
    [[noreturn]] void raiseFrom(const PGresult* failure);
    [[noreturn]] void raiseLost(const QString& why);

    QByteArray connectionString_;
    QString linkFile_;
    PgConnection connection_;
    quint64 preparedSerial_ = 0; // the statement the server holds as its unnamed one, 0 for none
    quint64 lastSerial_ = 0;
};
