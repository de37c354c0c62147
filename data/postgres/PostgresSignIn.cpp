#include "data/postgres/PostgresSignIn.h"

#include "data/engine/EngineError.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/postgres/PostgresMessage.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The program's own settings, applied after the link's, the server's and the
// database's, and after anything the environment sent at sign-in (libpq
// passes PGDATESTYLE, PGTZ and PGGEQO on); the time limits come at sign-in
// already, so that no setting of the server's can cut the first statement
// short. The search path puts the schema kampelo before pg_catalog, so that
// LIKE and NOT LIKE on text resolve to its operators, which fold every letter
// and take a backslash literally; then the tables' schema public, and the
// session's temporary objects last. It holds no schema named after the user,
// which another role could make. Commits wait for the server's disk, as the
// guard's promise needs. Reads run in READ COMMITTED, which the guard needs: a
// writer that waited for another's row lock checks the old values again on
// the row as the other left it. The planner is told that rows cost little to
// pass between its workers, as they do when one client takes a whole result:
// a search over many records then scans the table in parallel. Statements are
// not compiled (jit): that costs more than it saves on the program's.
//
// The last columns check the database: whether the schema kampelo is there,
// who owns the program's tables, and the first thing that another role than
// that owner (or a superuser) owns or may create where the program's
// statements look for tables, functions, operators, types and collations: the
// schemas kampelo and public. Such a role could put its own code in the path
// of every user's statement. The database's owner stands in for the role
// pg_database_owner, which owns public.
const char* const kSettings = R"sql(
WITH database AS (
    SELECT d.datdba AS owner FROM pg_catalog.pg_database d WHERE d.datname = pg_catalog.current_database()
), tables AS (
    SELECT c.relowner AS owner FROM pg_catalog.pg_class c
    WHERE c.oid = pg_catalog.to_regclass('public.kampelorivandra_tab1')
), schemas AS (
    SELECT n.oid, n.nspname, n.nspowner, n.nspacl FROM pg_catalog.pg_namespace n
    WHERE n.nspname IN ('kampelo', 'public')
), trusted AS (
    SELECT r.oid FROM pg_catalog.pg_roles r, database, tables
    WHERE (CASE WHEN r.rolname = 'pg_database_owner' THEN database.owner ELSE r.oid END) = tables.owner
       OR (SELECT a.rolsuper FROM pg_catalog.pg_roles a
           WHERE a.oid = CASE WHEN r.rolname = 'pg_database_owner' THEN database.owner ELSE r.oid END)
), owned AS (
    SELECT 1 AS rank, 'the schema ' || s.nspname AS what, s.nspowner AS owner FROM schemas s
    UNION ALL
    SELECT 3, 'the table public.' || c.relname, c.relowner FROM pg_catalog.pg_class c
    WHERE c.relnamespace = pg_catalog.to_regnamespace('public')
      AND c.relname IN ('kampelorivandra_tab1', 'kampelorivandra_tab1_1')
    UNION ALL
    SELECT 4, 'the relation ' || s.nspname || '.' || pg_catalog.quote_ident(c.relname), c.relowner
    FROM pg_catalog.pg_class c JOIN schemas s ON s.oid = c.relnamespace WHERE s.nspname = 'kampelo'
    UNION ALL
    SELECT 4, 'the function ' || s.nspname || '.' || pg_catalog.quote_ident(p.proname) || '('
              || pg_catalog.oidvectortypes(p.proargtypes) || ')', p.proowner
    FROM pg_catalog.pg_proc p JOIN schemas s ON s.oid = p.pronamespace
    UNION ALL
    SELECT 4, 'the operator ' || s.nspname || '.' || o.oprname || '(' || pg_catalog.format_type(o.oprleft, NULL)
              || ', ' || pg_catalog.format_type(o.oprright, NULL) || ')', o.oprowner
    FROM pg_catalog.pg_operator o JOIN schemas s ON s.oid = o.oprnamespace
    UNION ALL
    SELECT 4, 'the type ' || s.nspname || '.' || pg_catalog.quote_ident(t.typname), t.typowner
    FROM pg_catalog.pg_type t JOIN schemas s ON s.oid = t.typnamespace WHERE s.nspname = 'kampelo'
    UNION ALL
    SELECT 4, 'the collation ' || s.nspname || '.' || pg_catalog.quote_ident(c.collname), c.collowner
    FROM pg_catalog.pg_collation c JOIN schemas s ON s.oid = c.collnamespace
    UNION ALL
    SELECT 4, 'the operator class ' || s.nspname || '.' || pg_catalog.quote_ident(c.opcname), c.opcowner
    FROM pg_catalog.pg_opclass c JOIN schemas s ON s.oid = c.opcnamespace WHERE s.nspname = 'kampelo'
), problems AS (
    SELECT o.rank, o.what || ' belongs to the role ' || pg_catalog.quote_ident(r.rolname) AS problem
    FROM owned o JOIN pg_catalog.pg_roles r ON r.oid = o.owner
    WHERE o.owner NOT IN (SELECT oid FROM trusted)
    UNION ALL
    SELECT 2, CASE WHEN a.grantee = 0 THEN 'every role'
                   ELSE 'the role ' || pg_catalog.quote_ident(pg_catalog.pg_get_userbyid(a.grantee)) END
              || ' may create objects in the schema ' || s.nspname
    FROM schemas s, pg_catalog.aclexplode(COALESCE(s.nspacl, pg_catalog.acldefault('n', s.nspowner))) a
    WHERE a.privilege_type = 'CREATE' AND (a.grantee = 0 OR a.grantee NOT IN (SELECT oid FROM trusted))
)
SELECT pg_catalog.set_config('search_path', 'kampelo, pg_catalog, public, pg_temp', false),
       pg_catalog.set_config('standard_conforming_strings', 'on', false),
       pg_catalog.set_config('synchronous_commit', 'on', false),
       pg_catalog.set_config('default_transaction_isolation', 'read committed', false),
       pg_catalog.set_config('default_transaction_read_only', 'off', false),
       pg_catalog.set_config('bytea_output', 'hex', false),
       pg_catalog.set_config('extra_float_digits', '1', false),
       pg_catalog.set_config('DateStyle', 'ISO, YMD', false),
       pg_catalog.set_config('IntervalStyle', 'postgres', false),
       pg_catalog.set_config('TimeZone', pg_catalog.current_setting('log_timezone'), false),
       pg_catalog.set_config('geqo', 'on', false),
       pg_catalog.set_config('jit', 'off', false),
       pg_catalog.set_config('parallel_tuple_cost', '0.01', false),
       pg_catalog.to_regnamespace('kampelo') IS NOT NULL,
       (SELECT pg_catalog.pg_get_userbyid(owner) FROM tables),
       (SELECT problem FROM problems ORDER BY rank, problem LIMIT 1)
)sql";
// Columns of kSettings' result.
constexpr int kSchemaColumn = 13, kTablesOwnerColumn = 14, kProblemColumn = 15;

// A connection attempt: the connection (failed or made), and whether a
// server answered at all before it failed.
struct Attempt {
    PgConnection connection;
    bool reached = false;
    bool timedOut = false;
};

// Connects as PQconnectdb() does, but gives up after the connect timeout and
// notes whether the connection to a server was made, so that a server out of
// reach is told from one that did not let the user in.
Attempt attempt(const QByteArray& connectionString)
{
    using Clock = std::chrono::steady_clock;
    Attempt attempt;
    attempt.connection.reset(PQconnectStart(connectionString.constData()));
    PGconn* connection = attempt.connection.get();
    if (connection == nullptr || PQstatus(connection) == CONNECTION_BAD)
        return attempt;
    // Connecting to a socket may be done at once, here already.
    auto noteWhetherReached = [&] {
        const ConnStatusType status = PQstatus(connection);
        if (status != CONNECTION_STARTED && status != CONNECTION_NEEDED && status != CONNECTION_BAD)
            attempt.reached = true;
    };
    noteWhetherReached();
    const Clock::time_point deadline
        = Clock::now() + std::chrono::seconds(PostgresConnectionString::kConnectTimeoutSeconds);
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    while (polled == PGRES_POLLING_READING || polled == PGRES_POLLING_WRITING) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready{PQsocket(connection), short(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int waited = left > 0 ? poll(&ready, 1, int(left)) : 0;
        if (waited == 0) {
            attempt.timedOut = true;
            return attempt;
        }
        if (waited < 0 && errno != EINTR)
            return attempt;
        polled = PQconnectPoll(connection);
        noteWhetherReached();
    }
    return attempt;
}

} // namespace

PgConnection PostgresSignIn::open(const QByteArray& connectionString, const QString& linkFile)
{
    Attempt made = attempt(connectionString);
    PGconn* connection = made.connection.get();
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
        const QString details = made.timedOut
            ? QStringLiteral("no answer within %1 seconds").arg(PostgresConnectionString::kConnectTimeoutSeconds)
            : connection != nullptr ? trimmedMessage(PQerrorMessage(connection))
                                    : QStringLiteral("out of memory");
        if (!made.reached) {
            throw EngineError(QStringLiteral("The database server that the link file \"%1\" names could not be "
                                             "reached. Check that it runs and that this machine may reach it, or ask "
                                             "the administrator; the next action tries again.\n\nDetails: %2")
                                  .arg(linkFile, details));
        }
        throw EngineError(
            QStringLiteral("The database server that the link file \"%1\" names did not let the user %2 "
                           "sign in to the database %3. The administrator must give this user a role "
                           "that may sign in from this machine, and the link must name the right "
                           "server; a password belongs in the user's own ~/.pgpass (mode 600). A server that was "
                           "starting or stopping lets the user in at a later action.\n\n"
                           "Details: %4")
                .arg(linkFile, QString::fromUtf8(PQuser(connection)), QString::fromUtf8(PQdb(connection)), details));
    }
    // Notices ("there is no transaction in progress", ...) are no errors and
    // must not reach standard error.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    const PgResult settings(PQexec(connection, kSettings));
    if (PQresultStatus(settings.get()) != PGRES_TUPLES_OK) {
        throw EngineError(QStringLiteral("The database server that the link file \"%1\" names refused the "
                                         "program's settings. Ask the administrator to check the server's and the "
                                         "database's settings.\n\nDetails: %2")
                              .arg(linkFile, trimmedMessage(PQresultErrorMessage(settings.get()))));
    }
    if (std::strcmp(PQgetvalue(settings.get(), 0, kSchemaColumn), "t") != 0) {
        throw EngineError(QStringLiteral("The database that the link file \"%1\" names was not made for this "
                                         "program: it lacks the schema kampelo. Make it with kampelo-makedb.")
                              .arg(linkFile));
    }
    if (PQgetisnull(settings.get(), 0, kTablesOwnerColumn)) {
        throw EngineError(QStringLiteral("The database that the link file \"%1\" names was not made for this "
                                         "program: it lacks the table public.kampelorivandra_tab1. Make it with "
                                         "kampelo-makedb.")
                              .arg(linkFile));
    }
    if (!PQgetisnull(settings.get(), 0, kProblemColumn)) {
        throw EngineError(
            QStringLiteral("The database that the link file \"%1\" names was not used, because %2, and only %3, the "
                           "owner of the program's tables, or a superuser may own or make anything in the schemas "
                           "kampelo and public, where every user's statements look for what they run. The "
                           "administrator must remove what that role made there, or take back its right to make "
                           "things there (REVOKE CREATE ON SCHEMA ... FROM ...).")
                .arg(linkFile, QString::fromUtf8(PQgetvalue(settings.get(), 0, kProblemColumn)),
                     QString::fromUtf8(PQgetvalue(settings.get(), 0, kTablesOwnerColumn))));
    }
    const char* encoding = PQparameterStatus(connection, "server_encoding");
    if (encoding == nullptr || std::strcmp(encoding, "UTF8") != 0) {
        throw EngineError(QStringLiteral("The database that the link file \"%1\" names does not hold its text as "
                                         "UTF-8 (it uses %2). Make it anew as kampelo-makedb says.")
                              .arg(linkFile, QString::fromUtf8(encoding ? encoding : "?")));
    }
    return std::move(made.connection);
}
