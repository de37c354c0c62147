#include "data/postgres/PostgresEngine.h"

#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"
#include "data/postgres/PostgresColumns.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/postgres/PostgresSqlText.h"

#include <cstring>

namespace {

// The program's own settings, applied after the link's and after anything the
// environment sent at sign-in (libpq passes PGDATESTYLE, PGTZ and PGGEQO on).
// The search path puts the schema kampelo before pg_catalog, so that LIKE and
// NOT LIKE on text resolve to its operators, which fold every letter and take a
// backslash literally. Reads run in READ COMMITTED, which the guard needs: a
// writer that waited for another's row lock checks the old values again on
// the row as the other left it. The planner is told that rows cost little to
// pass between its workers, as they do when one client takes a whole result:
// a search over many records then scans the table in parallel. Statements are
// not compiled (jit): that costs more than it saves on the program's. The last
// column tells whether the schema kampelo is there.
const char* const kSettings
    = "SELECT pg_catalog.set_config('search_path', 'kampelo, pg_catalog, \"$user\", public', false),"
      " pg_catalog.set_config('standard_conforming_strings', 'on', false),"
      " pg_catalog.set_config('lock_timeout', '5000', false),"
      " pg_catalog.set_config('default_transaction_isolation', 'read committed', false),"
      " pg_catalog.set_config('default_transaction_read_only', 'off', false),"
      " pg_catalog.set_config('bytea_output', 'hex', false),"
      " pg_catalog.set_config('DateStyle', 'ISO, YMD', false),"
      " pg_catalog.set_config('TimeZone', pg_catalog.current_setting('log_timezone'), false),"
      " pg_catalog.set_config('geqo', 'on', false),"
      " pg_catalog.set_config('jit', 'off', false),"
      " pg_catalog.set_config('parallel_tuple_cost', '0.01', false),"
      " pg_catalog.to_regnamespace('kampelo') IS NOT NULL";
constexpr int kSchemaColumn = 11;
static_assert(PostgresEngine::kLockTimeoutMs == 5000, "kSettings spells the lock timeout out");

QString trimmedMessage(const char* message)
{
    return QString::fromUtf8(message ? message : "").trimmed();
}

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

private:
    PostgresEngine& engine_;
    PostgresEngine::Statement statement_;
};

} // namespace

PostgresEngine::PostgresEngine(const QString& link, const QString& linkFile)
    : connectionString_(PostgresConnectionString::fromLink(link, linkFile))
    , linkFile_(linkFile)
{
    connect();
}

PostgresEngine::~PostgresEngine() = default;

void PostgresEngine::connect()
{
    connection_.reset();
    preparedSerial_ = 0;
    PgConnection connection(PQconnectdb(connectionString_.constData()));
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        const QString why
            = connection ? trimmedMessage(PQerrorMessage(connection.get())) : QStringLiteral("out of memory");
        throw EngineError(QStringLiteral("Could not connect to the database server that the link file \"%1\" "
                                         "names: %2")
                              .arg(linkFile_, why.simplified()));
    }
    // Notices ("there is no transaction in progress", ...) are no errors and
    // must not reach standard error.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    const PgResult settings(PQexec(connection.get(), kSettings));
    if (PQresultStatus(settings.get()) != PGRES_TUPLES_OK) {
        throw EngineError(QStringLiteral("The database server that the link file \"%1\" names refused the "
                                         "program's settings: %2")
                              .arg(linkFile_, trimmedMessage(PQresultErrorMessage(settings.get()))));
    }
    if (std::strcmp(PQgetvalue(settings.get(), 0, kSchemaColumn), "t") != 0) {
        throw EngineError(QStringLiteral("The database that the link file \"%1\" names was not made for this "
                                         "program: it lacks the schema kampelo. Make it with kampelo-makedb.")
                              .arg(linkFile_));
    }
    const char* encoding = PQparameterStatus(connection.get(), "server_encoding");
    if (encoding == nullptr || std::strcmp(encoding, "UTF8") != 0) {
        throw EngineError(QStringLiteral("The database that the link file \"%1\" names does not hold its text as "
                                         "UTF-8 (it uses %2).")
                              .arg(linkFile_, QString::fromUtf8(encoding ? encoding : "?")));
    }
    connection_ = std::move(connection);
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
    const QByteArray utf8 = command.toUtf8();
    if (utf8.contains('\0')) {
        throw EngineError(QStringLiteral("The statement holds a NUL character (code 0), which the database server "
                                         "cannot store; nothing was run."));
    }
    const PostgresSqlText text({utf8.constData(), size_t(utf8.size())});
    switch (text.statementCount()) {
    case PostgresSqlText::Count::None:
        throw EngineError(QStringLiteral("The statement text is empty."));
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

bool PostgresEngine::couldChange(const QString& command)
{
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

bool PostgresEngine::readSome(const Statement& statement, Snapshot& snapshot, size_t maxRows)
{
    if (!progress_ || progress_->serial != statement.serial)
        start(statement, true);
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
    const PGTransactionStatusType state = PQtransactionStatus(connection);
    if (state == PQTRANS_INTRANS || state == PQTRANS_INERROR) {
        preparedSerial_ = 0;
        const PgResult rolledBack(PQexec(connection, "ROLLBACK"));
        if (PQresultStatus(rolledBack.get()) != PGRES_COMMAND_OK) {
            // Only a broken connection refuses it; the next statement connects again.
        }
    }
}

void PostgresEngine::start(const Statement& statement, bool rowByRow)
{
    PGconn* connection = live();
    if (statement.access == Access::ReadOnly) {
        // A simple query: it also drops the unnamed statement.
        preparedSerial_ = 0;
        const PgResult begun(PQexec(connection, "BEGIN TRANSACTION READ ONLY"));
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
            progress.refusal = QStringLiteral("COPY cannot run here.");
            if (PQputCopyEnd(connection, "COPY cannot run here") < 0) {
                progress_.reset();
                raiseFrom(nullptr);
            }
            break;
        case PGRES_COPY_OUT: {
            progress.refusal = QStringLiteral("COPY cannot run here.");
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

void PostgresEngine::finish(const Statement& statement, const PGresult* failure, const QString& refusal)
{
    PGconn* connection = connection_.get();
    const PGTransactionStatusType state = PQtransactionStatus(connection);
    const bool open = state == PQTRANS_INTRANS || state == PQTRANS_INERROR;
    if (open) {
        // Rolled back, never committed: a read-only statement's settings end
        // with it, and a transaction that a statement opened ends here.
        preparedSerial_ = 0;
        const PgResult rolledBack(PQexec(connection, "ROLLBACK"));
        if (PQresultStatus(rolledBack.get()) != PGRES_COMMAND_OK)
            raiseFrom(rolledBack.get());
    }
    if (failure != nullptr)
        raiseFrom(failure);
    if (!refusal.isEmpty())
        throw EngineError(refusal);
    if (open && statement.access == Access::ReadWrite) {
        throw EngineError(QStringLiteral("The statement opened a transaction, which cannot stay open between "
                                         "statements; it was rolled back."));
    }
}

void PostgresEngine::raiseFrom(const PGresult* failure)
{
    PGconn* connection = connection_.get();
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK)
        raiseLost(trimmedMessage(failure ? PQresultErrorMessage(failure) : PQerrorMessage(connection)));
    if (failure == nullptr)
        throw EngineError(trimmedMessage(PQerrorMessage(connection)));
    const char* state = PQresultErrorField(failure, PG_DIAG_SQLSTATE);
    if (state != nullptr && std::strcmp(state, "25006") == 0) // read_only_sql_transaction
        throw EngineError(readOnlyRefusal());
    const char* primary = PQresultErrorField(failure, PG_DIAG_MESSAGE_PRIMARY);
    QString message = primary ? trimmedMessage(primary) : trimmedMessage(PQresultErrorMessage(failure));
    if (const char* detail = PQresultErrorField(failure, PG_DIAG_MESSAGE_DETAIL))
        message += u'\n' + trimmedMessage(detail);
    throw EngineError(message);
}

void PostgresEngine::raiseLost(const QString& why)
{
    preparedSerial_ = 0;
    throw EngineError(QStringLiteral("The connection to the database server was lost (%1); the next action "
                                     "connects again.")
                          .arg(why.simplified()));
}
