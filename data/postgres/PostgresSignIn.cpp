#include "data/postgres/PostgresSignIn.h"

#include "data/engine/EngineError.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/postgres/PostgresMessage.h"

#include <poll.h>
#include <syslog.h>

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
// Every other setting that a role or a database may set and that changes what
// a statement returns is held to one value, so that the same search or filter
// finds the same records for every user: a comparison with NULL by = stays
// unknown; a search through the trigram indexes returns every match, not a
// sample; NULL in an array's text and \' in an E'' string read as always;
// names are quoted only where they need it; row security applies, so that a
// statement it would change fails instead of reading past it; and the time
// zone abbreviations, XML's, the text search configuration (the plain one,
// which no language's stemming changes), the formats of money, numbers and
// dates, and the trigram operators' similarity limits are the defaults.
//
// The last columns check the database: whether the schema kampelo is there,
// who owns the program's tables, and the first thing that a role other than
// that owner, the bootstrap superuser (oid 10, who owns what extensions make)
// or, for a database that one of them owns, pg_database_owner (who owns
// public) owns or may create where the program's statements look for what
// they run: anything in the schema kampelo, the schemas kampelo and public,
// the functions and operators of public and the program's tables. Such a role
// could put its own code in the way of every user's statement. Ownership is
// read from the shared dependencies (a row for every object whose owner is not
// the bootstrap superuser) and the schema each object depends on, which covers
// every kind of object in two indexed catalogs.
const char* const kSettings = R"sql(
WITH x AS (
    SELECT k.*, ARRAY[k.owner, 10, CASE WHEN k.datdba IN (k.owner, 10)
                                        THEN pg_catalog.to_regrole('pg_database_owner') END]::oid[] AS trusted
    FROM (SELECT pg_catalog.to_regnamespace('kampelo')::oid AS kampelo,
                 pg_catalog.to_regnamespace('public')::oid AS public,
                 c.oid AS tab1, pg_catalog.to_regclass('public.kampelorivandra_tab1_1')::oid AS tab2,
                 c.relowner AS owner, d.oid AS database, d.datdba
          FROM pg_catalog.pg_database d
          LEFT JOIN pg_catalog.pg_class c ON c.oid = pg_catalog.to_regclass('public.kampelorivandra_tab1')
          WHERE d.datname = pg_catalog.current_database()) k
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
       pg_catalog.set_config('transform_null_equals', 'off', false),
       pg_catalog.set_config('gin_fuzzy_search_limit', '0', false),
       pg_catalog.set_config('array_nulls', 'on', false),
       pg_catalog.set_config('backslash_quote', 'safe_encoding', false),
       pg_catalog.set_config('quote_all_identifiers', 'off', false),
       pg_catalog.set_config('row_security', 'on', false),
       pg_catalog.set_config('timezone_abbreviations', 'Default', false),
       pg_catalog.set_config('xmlbinary', 'base64', false),
       pg_catalog.set_config('xmloption', 'content', false),
       pg_catalog.set_config('default_text_search_config', 'pg_catalog.simple', false),
       pg_catalog.set_config('lc_monetary', 'C', false),
       pg_catalog.set_config('lc_numeric', 'C', false),
       pg_catalog.set_config('lc_time', 'C', false),
       pg_catalog.set_config('pg_trgm.similarity_threshold', '0.3', false),
       pg_catalog.set_config('pg_trgm.word_similarity_threshold', '0.6', false),
       pg_catalog.set_config('pg_trgm.strict_word_similarity_threshold', '0.5', false),
       x.kampelo IS NOT NULL,
       pg_catalog.pg_get_userbyid(x.owner),
       (SELECT p.problem FROM (
            SELECT 1 AS rank, 'the schema ' || n.nspname || ' belongs to the role '
                   || pg_catalog.quote_ident(pg_catalog.pg_get_userbyid(n.nspowner)) AS problem
            FROM pg_catalog.pg_namespace n
            WHERE n.oid IN (x.kampelo, x.public) AND n.nspowner <> ALL (x.trusted)
            UNION ALL
            SELECT 2, CASE WHEN a.grantee = 0 THEN 'every role'
                           ELSE 'the role ' || pg_catalog.quote_ident(pg_catalog.pg_get_userbyid(a.grantee)) END
                   || ' may create objects in the schema ' || n.nspname
            FROM pg_catalog.pg_namespace n,
                 pg_catalog.aclexplode(COALESCE(n.nspacl, pg_catalog.acldefault('n', n.nspowner))) a
            WHERE n.oid IN (x.kampelo, x.public) AND a.privilege_type = 'CREATE' AND a.grantee <> ALL (x.trusted)
            UNION ALL
            SELECT 3, 'the ' || pg_catalog.pg_describe_object(s.classid, s.objid, 0) || ' belongs to the role '
                   || pg_catalog.quote_ident(pg_catalog.pg_get_userbyid(s.refobjid))
            FROM pg_catalog.pg_shdepend s
            JOIN pg_catalog.pg_depend d ON d.classid = s.classid AND d.objid = s.objid AND d.objsubid = 0
            WHERE s.dbid = x.database AND s.deptype = 'o' AND s.refobjid <> ALL (x.trusted)
              AND d.refclassid = 'pg_catalog.pg_namespace'::pg_catalog.regclass
              AND (d.refobjid = x.kampelo
                   OR (d.refobjid = x.public
                       AND (s.classid IN ('pg_catalog.pg_proc'::pg_catalog.regclass,
                                          'pg_catalog.pg_operator'::pg_catalog.regclass)
                            OR s.objid IN (x.tab1, x.tab2))))
        ) p ORDER BY p.rank LIMIT 1)
FROM x
)sql";

// Columns of kSettings' result.
constexpr int kSchemaColumn = 29, kTablesOwnerColumn = 30, kProblemColumn = 31;

// A connection attempt: the connection (failed or made), and whether a
// server answered at all before it failed.
struct Attempt {
    PgConnection connection;
    bool reached = false;
    bool timedOut = false;
    // Whether it failed while the server was to prove itself over TLS.
    bool failedProof = false;
};

// What the server says on the side (a name it truncated, a transaction that
// was not open, ...): no error, so not for the user, and never for the
// terminal the program was started from. It goes to the system's log.
void logNotice(void*, const char* message)
{
    syslog(LOG_USER | LOG_INFO, "database server: %s", message);
}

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
    // Before the first message of the server: it may send notices while it signs in.
    PQsetNoticeProcessor(connection, logNotice, nullptr);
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
        const bool provingItself = PQstatus(connection) == CONNECTION_SSL_STARTUP;
        polled = PQconnectPoll(connection);
        attempt.failedProof = provingItself && polled == PGRES_POLLING_FAILED;
        noteWhetherReached();
    }
    return attempt;
}

} // namespace

PgConnection PostgresSignIn::open(const QByteArray& connectionString)
{
    Attempt made = attempt(connectionString);
    PGconn* connection = made.connection.get();
    if (connection == nullptr || PQstatus(connection) != CONNECTION_OK) {
        const QString details = made.timedOut
            ? QStringLiteral("no answer within %1 seconds").arg(PostgresConnectionString::kConnectTimeoutSeconds)
            : connection != nullptr ? trimmedMessage(PQerrorMessage(connection))
                                    : QStringLiteral("out of memory");
        if (made.failedProof) {
            const bool noTls = details.contains(QStringLiteral("does not support SSL"));
            throw EngineError::fromEngine(noTls ? EngineError::Kind::Unencrypted : EngineError::Kind::Untrusted,
                                          details);
        }
        if (!made.reached)
            throw EngineError::fromEngine(EngineError::Kind::Unreachable, details);
        throw EngineError::fromEngine(EngineError::Kind::SignInRefused, details,
                                      {QString::fromUtf8(PQuser(connection)), QString::fromUtf8(PQdb(connection))});
    }
    const PgResult settings(PQexec(connection, kSettings));
    if (PQresultStatus(settings.get()) != PGRES_TUPLES_OK) {
        throw EngineError::fromEngine(EngineError::Kind::SettingsRefused,
                                      trimmedMessage(PQresultErrorMessage(settings.get())));
    }
    if (std::strcmp(PQgetvalue(settings.get(), 0, kSchemaColumn), "t") != 0)
        throw EngineError::fromEngine(EngineError::Kind::NotForProgram, {}, {QStringLiteral("the schema kampelo")});
    if (PQgetisnull(settings.get(), 0, kTablesOwnerColumn)) {
        throw EngineError::fromEngine(EngineError::Kind::NotForProgram, {},
                                      {QStringLiteral("the table public.kampelorivandra_tab1")});
    }
    if (!PQgetisnull(settings.get(), 0, kProblemColumn)) {
        throw EngineError::fromEngine(EngineError::Kind::UnsafeDatabase, {},
                                      {QString::fromUtf8(PQgetvalue(settings.get(), 0, kProblemColumn)),
                                       QString::fromUtf8(PQgetvalue(settings.get(), 0, kTablesOwnerColumn))});
    }
    const char* encoding = PQparameterStatus(connection, "server_encoding");
    if (encoding == nullptr || std::strcmp(encoding, "UTF8") != 0) {
        throw EngineError::fromEngine(EngineError::Kind::WrongEncoding, {},
                                      {QString::fromUtf8(encoding ? encoding : "?")});
    }
    return std::move(made.connection);
}
