/*
 * Finds the tests' server through the folder named by KAMPELO_TEST_SERVER, opens libpq connections
 * to it, runs SQL, creates and drops throwaway databases, and writes SQLite link files that name
 * them. address() and serverUser() read their files on the first call and keep the result. When
 * the server is missing, they print a reason and end the process with the skip code, so every
 * function that connects skips the test instead of failing it. createDatabase signs in as postgres
 * to create the database, then as kUser to load the schema into it.
 */
#include "tests/support/TestServer.h"

#include "copy/ServerSchema.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/sqlite/SqliteHandles.h"

#include <QFile>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Never returns: the reason goes to stdout and the exit code is kSkipExitCode, which CTest reports
// as a skip, not a failure.
[[noreturn]] void skipAll(const QString& why)
{
    std::printf("skipped: the server half of the tests needs a database server: %s\n", qPrintable(why));
    std::fflush(stdout);
    std::exit(TestServer::kSkipExitCode);
}

} // namespace

bool TestServer::chosen()
{
    return !qEnvironmentVariable("KAMPELO_TEST_SERVER").isEmpty();
}

QString TestServer::address()
{
    // The lambda runs only on the first call, and a skip ends the process before anything is
    // cached. An "unavailable" file is checked before the connection file, so its reason wins.
    static const QString cached = [] {
        const QString state = qEnvironmentVariable("KAMPELO_TEST_SERVER");
        if (state.isEmpty())
            skipAll(QStringLiteral("KAMPELO_TEST_SERVER names no folder (run the tests through ctest)"));
        QFile unavailable(state + QStringLiteral("/unavailable"));
        if (unavailable.open(QIODevice::ReadOnly))
            skipAll(QString::fromUtf8(unavailable.readAll()).trimmed());
        QFile connection(state + QStringLiteral("/connection"));
        if (!connection.open(QIODevice::ReadOnly))
            skipAll(QStringLiteral("the server was not started (no %1)").arg(connection.fileName()));
        return QString::fromUtf8(connection.readAll()).trimmed();
    }();
    return cached;
}

QString TestServer::serverUser()
{
    static const QString cached = [] {
        // Called first so that a missing server skips with address()'s reason, not with a
        // complaint about server-user.
        address(); // skips when there is no server
        QFile user(qEnvironmentVariable("KAMPELO_TEST_SERVER") + QStringLiteral("/server-user"));
        if (!user.open(QIODevice::ReadOnly))
            skipAll(QStringLiteral("the server was not started (no %1)").arg(user.fileName()));
        return QString::fromUtf8(user.readAll()).trimmed();
    }();
    return cached;
}

QString TestServer::connectionString(const QString& database, const QString& user)
{
    return address() + QStringLiteral(" dbname=%1 user=%2").arg(database, user);
}

PgConnection TestServer::connect(const QString& database, const QString& user)
{
    // The options are appended after the string built from the link. requirepeer makes libpq
    // refuse a socket whose peer does not run as the server's operating-system user.
    const QByteArray info = PostgresConnectionString::fromLink(connectionString(database, user), QStringLiteral("test"))
        + " options='-c search_path=public,kampelo,pg_catalog -c standard_conforming_strings=on'"
          " application_name='kampelo-tests'"
          // The server's own user, whoever runs the tests (the program always asks for postgres).
          " requirepeer='"
        + serverUser().toUtf8() + "'";
    PgConnection connection(PQconnectdb(info.constData()));
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot connect to the test server: ") + PQerrorMessage(connection.get()));
    // The empty processor discards server notices, such as those from IF EXISTS, so they stay out
    // of the test output.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    return connection;
}

PgResult TestServer::exec(PGconn* connection, const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    if (PQsendQuery(connection, utf8.constData()) != 1)
        throw std::runtime_error(PQerrorMessage(connection));
    PgResult last;
    std::string error;
    // Results are read until PQgetResult returns null, which libpq needs before the connection can
    // take another query. Only the first error is kept, but every result is still drained. The
    // last one is returned, so "SELECT 1; SELECT 2" gives SELECT 2's rows.
    while (PgResult result{PQgetResult(connection)}) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY && error.empty())
            error = PQresultErrorMessage(result.get());
        last = std::move(result);
    }
    if (!error.empty())
        throw std::runtime_error(error);
    return last;
}

QString TestServer::createDatabase(bool withSchema)
{
    // "k" followed by 20 hex digits of a new UUID: 21 characters, starting with a letter, so the
    // name needs no quoting in the SQL below.
    QString name = QStringLiteral("k") + QUuid::createUuid().toString(QUuid::Id128).left(20);
    {
        // TEMPLATE template0 lets the new database take its own encoding and collation. The admin
        // connection closes at the end of this block.
        const PgConnection admin = connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
        exec(admin.get(),
             QStringLiteral("CREATE DATABASE %1 OWNER %2 TEMPLATE template0 ENCODING 'UTF8' "
                            "LC_COLLATE 'C' LC_CTYPE 'C.UTF-8'")
                 .arg(name, QLatin1String(kUser)));
    }
    if (withSchema) {
        const PgConnection owner = connect(name);
        // Wrapped in one transaction, so a failing statement makes exec throw and leaves no
        // half-built schema.
        exec(owner.get(),
             QStringLiteral("BEGIN;") + QString::fromUtf8(kKampelorivandraServerSchema)
                 + QString::fromUtf8(kKampelorivandraServerIndexes) + QStringLiteral("COMMIT;"));
    }
    return name;
}

void TestServer::dropDatabase(const QString& database)
{
    const PgConnection admin = connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
    // IF EXISTS turns a missing database into a no-op, and FORCE ends any session still connected
    // to it.
    exec(admin.get(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
}

void TestServer::writeLinkFile(const QString& path, const QStringList& rows)
{
    sqlite3* raw = nullptr;
    const int rc
        = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is wrapped before rc is checked, so a handle returned by a failed open is still
    // closed.
    const SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot create the link file");
    if (sqlite3_exec(db.get(), "CREATE TABLE Kampelorivandra_link (ConnectionString TEXT)", nullptr, nullptr, nullptr)
        != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    for (const QString& row : rows) {
        sqlite3_stmt* rawStatement = nullptr;
        if (sqlite3_prepare_v2(db.get(), "INSERT INTO Kampelorivandra_link VALUES (?)", -1, &rawStatement, nullptr)
            != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db.get()));
        // Each row gets its own prepared statement, finalized when the loop iteration ends.
        // SQLITE_TRANSIENT makes SQLite copy the bytes before utf8 goes out of scope.
        const SqliteStatement statement(rawStatement);
        const QByteArray utf8 = row.toUtf8();
        if (sqlite3_bind_text(statement.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK
            || sqlite3_step(statement.get()) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db.get()));
    }
}
