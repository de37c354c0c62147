#include "data/postgres/PostgresEngine.h"

#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"
#include "data/engine/StatementWatch.h"
#include "data/postgres/PostgresColumns.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/postgres/PostgresMessage.h"
#include "data/postgres/PostgresSignIn.h"
#include "data/postgres/PostgresSqlText.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

namespace {

class PostgresPrepared : public PreparedStatement {
public:
    PostgresPrepared(PostgresEngine& engine, PostgresEngine::Statement statement)
        : engine_(engine)
        , statement_(std::move(statement))
    {
    }
    ~PostgresPrepared() override { engine_.abandon(statement_); }

    PostgresPrepared(const PostgresPrepared&) = delete;
    PostgresPrepared& operator=(const PostgresPrepared&) = delete;

    bool returnsRows() const override { return !statement_.columns.names().isEmpty(); }
    bool readOnly() const override { return statement_.readOnly; }
    qint64 run() override { return engine_.run(statement_); }
    void readInto(Snapshot& snapshot) override
    {
        while (!engine_.readSome(statement_, snapshot, SIZE_MAX)) { }
    }
    bool readSome(Snapshot& snapshot, size_t maxRows) override
    {
        return engine_.readSome(statement_, snapshot, maxRows);
    }
    void appendInto(Snapshot& snapshot) override
    {
        if (snapshot.columnNames() != statement_.columns.names())
            throw EngineError(otherColumnsRefusal());
        while (!engine_.readSome(statement_, snapshot, SIZE_MAX, true)) { }
    }

private:
    PostgresEngine& engine_;
    PostgresEngine::Statement statement_;
};

} // namespace

PostgresEngine::PostgresEngine(const QString& link, const QString& linkFile)
    : connectionString_(PostgresConnectionString::fromLink(link, linkFile))
{
    connect();
}

PostgresEngine::~PostgresEngine() = default;

void PostgresEngine::connect()
{
    connection_.reset();
    preparedSerial_ = 0;
    connection_ = PostgresSignIn::open(connectionString_);
}

PGconn* PostgresEngine::live()
{
    if (progress_) {
        throw EngineError(QStringLiteral("The rows of another statement are still being read; nothing was sent."));
    }
    if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK)
        connect();
    return connection_.get();
}

std::unique_ptr<PreparedStatement> PostgresEngine::prepare(const QString& command, Access access)
{
    refuseWhileWaiting();
    const QByteArray utf8 = command.toUtf8();
    if (utf8.contains('\0')) {
        throw EngineError(QStringLiteral("The statement holds a NUL character (code 0), which the database server "
                                         "cannot store, so nothing was run. Remove it and run the statement again."));
    }
    const PostgresSqlText text({utf8.constData(), size_t(utf8.size())});
    switch (text.statementCount()) {
    case PostgresSqlText::Count::None:
        throw EngineError(QStringLiteral("The statement text is empty. Write a statement and run it again."));
    case PostgresSqlText::Count::Several:
        throw EngineError(QStringLiteral("Characters found after end of SQL statement."));
    case PostgresSqlText::Count::One:
        break;
    }

    PGconn* connection = live();
    // The unnamed statement: prepared here to check it and learn its columns,
    // replaced by the next one prepared.
    preparedSerial_ = 0;
    const PgResult parsed(PQprepare(connection, "", utf8.constData(), 0, nullptr));
    if (PQresultStatus(parsed.get()) != PGRES_COMMAND_OK)
        raiseFrom(parsed.get());
    const PgResult description(PQdescribePrepared(connection, ""));
    if (PQresultStatus(description.get()) != PGRES_COMMAND_OK)
        raiseFrom(description.get());

    Statement statement;
    statement.text = utf8;
    statement.access = access;
    statement.serial = ++lastSerial_;
    preparedSerial_ = statement.serial;
    statement.columns = PostgresColumns::of(description.get(), text);
    const bool returnsRows = !statement.columns.names().isEmpty();
    if (access == Access::ReadOnly && !returnsRows)
        throw EngineError(readOnlyRefusal());
    // A statement that reads with Access::ReadWrite: one that the server runs
    // only for its rows. Anything else counts as changing.
    static const QStringList kReading{"select", "values", "table", "show"};
    statement.readOnly = access == Access::ReadOnly || (returnsRows && kReading.contains(text.firstWord()));
    return std::make_unique<PostgresPrepared>(*this, std::move(statement));
}

bool PostgresEngine::couldChange(const QString& command, QString& /*refused*/)
{
    refuseWhileWaiting();
    const QByteArray utf8 = command.toUtf8();
    if (utf8.contains('\0'))
        return false;
    const PostgresSqlText text({utf8.constData(), size_t(utf8.size())});
    if (text.statementCount() != PostgresSqlText::Count::One)
        return false;
    PGconn* connection = live();
    preparedSerial_ = 0;
    const PgResult parsed(PQprepare(connection, "", utf8.constData(), 0, nullptr));
    if (PQresultStatus(parsed.get()) != PGRES_COMMAND_OK) {
        if (PQstatus(connection) != CONNECTION_OK)
            raiseFrom(parsed.get());
        return false;
    }
    const PgResult description(PQdescribePrepared(connection, ""));
    if (PQresultStatus(description.get()) != PGRES_COMMAND_OK)
        raiseFrom(description.get());
    if (PQnfields(description.get()) == 0)
        return true;
    // The plan, made in a read-only transaction that is rolled back. A
    // statement that cannot be explained (SHOW, ...) reads only.
    Statement explain;
    explain.text = "EXPLAIN (FORMAT JSON) " + utf8;
    explain.access = Access::ReadOnly;
    explain.columns = PostgresColumns::oneText(QStringLiteral("QUERY PLAN"));
    explain.serial = ++lastSerial_;
    Snapshot plan({});
    try {
        while (!readSome(explain, plan, SIZE_MAX)) { }
    } catch (const EngineError&) {
        if (PQstatus(connection_.get()) != CONNECTION_OK)
            throw;
        return false;
    }
    for (int row = 0; row < plan.rowCount(); ++row) {
        const std::string_view json = plan.utf8(row, 0);
        if (json.find("\"Node Type\": \"ModifyTable\"") != std::string_view::npos
            || json.find("\"Node Type\": \"LockRows\"") != std::string_view::npos)
            return true;
    }
    return false;
}

bool PostgresEngine::wholeNumberIds(const QString& table)
{
    PGconn* connection = live();
    // A statement of its own, unprepared: it also drops the unnamed statement.
    preparedSerial_ = 0;
    static const char* const kQuery
        = "SELECT a.atttypid IN ('pg_catalog.int2'::pg_catalog.regtype, 'pg_catalog.int4'::pg_catalog.regtype, "
          "'pg_catalog.int8'::pg_catalog.regtype) AND a.attnotnull FROM pg_catalog.pg_attribute a "
          "WHERE a.attrelid = pg_catalog.to_regclass($1) AND a.attname = 'id' AND NOT a.attisdropped";
    const QByteArray name = table.toUtf8();
    const char* values[] = {name.constData()};
    const PgResult answer(PQexecParams(connection, kQuery, 1, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(answer.get()) != PGRES_TUPLES_OK) {
        if (PQstatus(connection) != CONNECTION_OK)
            raiseFrom(answer.get());
        return false;
    }
    return PQntuples(answer.get()) == 1 && std::strcmp(PQgetvalue(answer.get(), 0, 0), "t") == 0;
}

std::optional<qint64> PostgresEngine::lastInsertId()
{
    if (progress_ || !connection_ || PQstatus(connection_.get()) != CONNECTION_OK)
        return std::nullopt; // a new session would know of no insert
    // A simple query: it also drops the unnamed statement.
    preparedSerial_ = 0;
    const PgResult last(PQexec(connection_.get(), "SELECT pg_catalog.lastval()"));
    if (PQresultStatus(last.get()) != PGRES_TUPLES_OK || PQntuples(last.get()) != 1 || PQgetisnull(last.get(), 0, 0))
        return std::nullopt;
    bool ok = false;
    const qint64 id = QByteArray(PQgetvalue(last.get(), 0, 0)).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

qint64 PostgresEngine::run(const Statement& statement)
{
    start(statement, false);
    return collect(statement, nullptr, SIZE_MAX).value_or(0);
}

bool PostgresEngine::readSome(const Statement& statement, Snapshot& snapshot, size_t maxRows, bool appends)
{
    if (!progress_ || progress_->serial != statement.serial) {
        start(statement, true);
        // Rows that follow those of a statement before: the snapshot keeps them.
        progress_->started = appends;
    }
    return collect(statement, &snapshot, maxRows).has_value();
}

void PostgresEngine::abandon(const Statement& statement) noexcept
{
    if (!progress_ || progress_->serial != statement.serial)
        return;
    progress_.reset();
    PGconn* connection = connection_.get();
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK)
        return;
    // Asked to stop, the server ends the statement with an error, which is
    // dropped with the rows still on their way.
    const PgCancel cancel(PQgetCancel(connection));
    char error[256];
    if (cancel && PQcancel(cancel.get(), error, sizeof error) != 1) {
        // Not stopped: the rest of its rows are dropped as they come.
    }
    while (PgResult result{PQgetResult(connection)}) { }
    if (const PgResult ended = endTransaction(statement); !ended) {
        // Only a broken connection refuses it; the next statement connects again.
    }
}

PgResult PostgresEngine::endTransaction(const Statement& statement)
{
    PGconn* connection = connection_.get();
    const PGTransactionStatusType state = PQtransactionStatus(connection);
    const bool open = state == PQTRANS_INTRANS || state == PQTRANS_INERROR;
    // A reader may have taken advisory locks for the session, which outlive
    // its transaction: they are given back with it.
    const bool reader = statement.access == Access::ReadOnly;
    if (!open && !reader)
        return {};
    // Simple queries: they also drop the unnamed statement.
    preparedSerial_ = 0;
    const char* end = !reader ? "ROLLBACK"
        : open                ? "ROLLBACK; SELECT pg_catalog.pg_advisory_unlock_all()"
                              : "SELECT pg_catalog.pg_advisory_unlock_all()";
    PgResult ended(PQexec(connection, end));
    const ExecStatusType status = PQresultStatus(ended.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return {};
    return ended;
}

void PostgresEngine::start(const Statement& statement, bool rowByRow)
{
    refuseWhileWaiting();
    PGconn* connection = live();
    stopAsked_ = false;
    if (statement.access == Access::ReadOnly) {
        // What is left of a watched run's budget, else the whole limit.
        const std::chrono::milliseconds limit = startReading();
        // A simple query: it also drops the unnamed statement.
        preparedSerial_ = 0;
        const QByteArray begin
            = "BEGIN TRANSACTION READ ONLY; SET LOCAL statement_timeout = " + QByteArray::number(qint64(limit.count()));
        const PgResult begun(PQexec(connection, begin.constData()));
        if (PQresultStatus(begun.get()) != PGRES_COMMAND_OK)
            raiseFrom(begun.get());
    }
    const bool stillPrepared = statement.serial != 0 && preparedSerial_ == statement.serial;
    const int sent = stillPrepared
        ? PQsendQueryPrepared(connection, "", 0, nullptr, nullptr, nullptr, 0)
        : PQsendQueryParams(connection, statement.text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (sent != 1)
        raiseFrom(nullptr);
    preparedSerial_ = statement.serial;
    // One row at a time: the rows go straight into the snapshot, never all
    // into a result of libpq's first. Refused only when the server answered at once.
    if (rowByRow && PQsetSingleRowMode(connection) != 1) {
        // Not possible right after sending; the rows would then come as one
        // result, which collect() takes as well.
    }
    progress_ = Progress{};
    progress_->serial = statement.serial;
}

std::optional<qint64> PostgresEngine::collect(const Statement& statement, Snapshot* rowsInto, size_t maxRows)
{
    PGconn* connection = connection_.get();
    Progress& progress = *progress_;
    size_t rows = 0;
    while (rows < maxRows) {
        if (watch() != nullptr)
            waitWatched(connection);
        PgResult result(PQgetResult(connection));
        if (!result)
            break;
        switch (PQresultStatus(result.get())) {
        case PGRES_SINGLE_TUPLE:
        case PGRES_TUPLES_OK:
            if (rowsInto != nullptr && !progress.failure) {
                // The snapshot changes only once the statement has started
                // to give rows: one that cannot start leaves it as it was.
                if (!progress.started)
                    rowsInto->reset(statement.columns.names());
                progress.started = true;
                statement.columns.appendRows(result.get(), *rowsInto);
            }
            rows += size_t(PQntuples(result.get()));
            // A row of single-row mode carries no command status; the end does.
            if (PQresultStatus(result.get()) == PGRES_TUPLES_OK)
                progress.changed = changedRowsOf(result.get());
            break;
        case PGRES_COMMAND_OK:
            progress.changed = changedRowsOf(result.get());
            break;
        case PGRES_EMPTY_QUERY:
            break;
        case PGRES_COPY_IN:
            progress.refusal = QStringLiteral("COPY cannot run in the program, so nothing was copied. Copy records "
                                              "with kampelo-makedb --copy.");
            if (PQputCopyEnd(connection, "COPY cannot run here") < 0) {
                progress_.reset();
                raiseFrom(nullptr);
            }
            break;
        case PGRES_COPY_OUT: {
            progress.refusal = QStringLiteral("COPY cannot run in the program, so nothing was copied. Copy records "
                                              "with kampelo-makedb --copy.");
            char* buffer = nullptr;
            int size = 0;
            while ((size = PQgetCopyData(connection, &buffer, 0)) > 0) {
                const PgMemory row(buffer); // not wanted: only freed
            }
            if (size == -2) {
                progress_.reset();
                raiseFrom(nullptr);
            }
            break;
        }
        default:
            if (!progress.failure)
                progress.failure = std::move(result);
            break;
        }
    }
    if (rows >= maxRows && maxRows != SIZE_MAX)
        return std::nullopt; // more may come: the statement stays in progress
    // The end: no result left.
    const Progress done = std::move(*progress_);
    progress_.reset();
    if (PQstatus(connection) != CONNECTION_OK) {
        raiseLost(trimmedMessage(done.failure ? PQresultErrorMessage(done.failure.get()) : PQerrorMessage(connection)));
    }
    finish(statement, done.failure.get(), done.refusal);
    return done.changed;
}

void PostgresEngine::waitWatched(PGconn* connection)
{
    StatementWatch* watch = this->watch();
    while (PQisBusy(connection) != 0) {
        pollfd socket{PQsocket(connection), POLLIN, 0};
        const int ready = poll(&socket, 1, int(StatementWatch::kWaitInterval.count()));
        if (ready < 0 && errno != EINTR)
            return; // PQgetResult() waits, and reports what went wrong
        if (ready > 0 && PQconsumeInput(connection) != 1)
            return;         // the connection broke: PQgetResult() reports it
        watch->waitIfDue(); // a Stop in the wait asks the server to cancel the statement
    }
}

void PostgresEngine::interrupt() noexcept
{
    PGconn* connection = connection_.get();
    if (!progress_ || connection == nullptr || PQstatus(connection) != CONNECTION_OK)
        return;
    stopAsked_ = true;
    const PgCancel cancel(PQgetCancel(connection));
    char error[256];
    if (cancel && PQcancel(cancel.get(), error, sizeof error) != 1) {
        // The request did not reach the server: the statement ends at its time limit.
    }
}

void PostgresEngine::finish(const Statement& statement, const PGresult* failure, const QString& refusal)
{
    PGconn* connection = connection_.get();
    const PGTransactionStatusType state = PQtransactionStatus(connection);
    const bool open = state == PQTRANS_INTRANS || state == PQTRANS_INERROR;
    // Rolled back, never committed: a read-only statement's settings end with
    // it, and a transaction that a statement opened ends here.
    if (const PgResult ended = endTransaction(statement))
        raiseFrom(ended.get());
    if (failure != nullptr)
        raiseFrom(failure, statement.access);
    if (!refusal.isEmpty())
        throw EngineError(refusal);
    if (open && statement.access == Access::ReadWrite) {
        throw EngineError(QStringLiteral("The statement opened a transaction, which cannot stay open between "
                                         "statements, so it was rolled back. Run each statement on its own."));
    }
}

void PostgresEngine::raiseFrom(const PGresult* failure, Access access)
{
    PGconn* connection = connection_.get();
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK)
        raiseLost(trimmedMessage(failure ? PQresultErrorMessage(failure) : PQerrorMessage(connection)));
    if (failure == nullptr) {
        throw EngineError(QStringLiteral("The database server could not be given the statement. Try again, and "
                                         "tell the administrator if it keeps happening.\n\nDetails: %1")
                              .arg(trimmedMessage(PQerrorMessage(connection))));
    }
    const char* state = PQresultErrorField(failure, PG_DIAG_SQLSTATE);
    const EngineError::Kind kind = kindOfState(state);
    if (kind == EngineError::Kind::ChangeRefused)
        throw EngineError(kind, readOnlyRefusal());
    if (state != nullptr && std::strcmp(state, "57014") == 0) { // query_canceled
        const QString details = trimmedMessage(PQresultErrorMessage(failure)).simplified();
        if (stopAsked_)
            throw EngineError::stopped(details);
        if (access == Access::ReadOnly)
            throw EngineError::timedOut(readOnlyTimeLimit(), details);
    }
    throw EngineError::fromEngine(kind, serverDetails(failure),
                                  {QString::fromUtf8(PQuser(connection)), QString::fromUtf8(PQdb(connection))});
}

void PostgresEngine::raiseLost(const QString& why)
{
    preparedSerial_ = 0;
    throw EngineError::fromEngine(EngineError::Kind::ConnectionLost, why.simplified());
}
