/*
 * A temporary test database: either an SQLite file in a temporary folder, or a database on the
 * test server reached through a link file at the same path. The kind is given, or else taken from
 * TestServer::chosen(). Each method branches on kind_. The file side opens its handle lazily
 * through db(), and the server side opens its connection lazily through server(). exec, insert,
 * rows and the helpers built on rows give tests one way to set up and read back the main table on
 * both kinds. The destructor closes the server connection before dropping the server database.
 */
#include "tests/support/TempDatabase.h"

#include "copy/History.h"
#include "copy/Schema.h"
#include "copy/ServerDatabase.h"
#include "data/Connection.h"
#include "data/KampelorivandraDatU1.h"
#include "data/engine/HistoryTable.h"
#include "tests/support/TestServer.h"

#include <sqlite3.h>
#include <stdexcept>

TempDatabase::Kind TempDatabase::kindUnderTest()
{
    return TestServer::chosen() ? Kind::Server : Kind::File;
}

TempDatabase::TempDatabase(bool createFile)
    : TempDatabase(kindUnderTest(), createFile)
{
}

TempDatabase::TempDatabase(Kind kind, bool createFile)
    : kind_(kind)
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // With createFile false, only the empty folder exists: no file and no server database.
    if (!createFile)
        return;
    if (kind_ == Kind::File) {
        // For a file, running the schema through exec also creates the file, since db() opens it
        // with CREATE.
        exec(QString::fromUtf8(kKampelorivandraSchema));
        return;
    }
    serverDatabase_ = TestServer::createDatabase(true);
    // The link file at filePath() stands where the file database would be and holds the server's
    // connection string.
    TestServer::writeLinkFile(filePath(), {TestServer::connectionString(serverDatabase_)});
}

TempDatabase::~TempDatabase()
{
    // The connection is closed first, because a server database cannot be dropped while a session
    // is connected to it.
    server_.reset();
    if (!serverDatabase_.isEmpty()) {
        try {
            TestServer::dropDatabase(serverDatabase_);
        } catch (const std::exception& e) {
            // A failed drop is only warned about, because a destructor must not throw.
            qWarning("could not drop the test database %s: %s", qPrintable(serverDatabase_), e.what());
        }
    }
}

sqlite3* TempDatabase::db()
{
    if (!db_) {
        sqlite3* raw = nullptr;
        // Opened on first use, with CREATE, so the first call also creates the file.
        const int rc = sqlite3_open_v2(filePath().toUtf8().constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // The handle is wrapped before the check, so a handle returned by a failed open is still
        // freed.
        SqliteDb db(raw);
        if (rc != SQLITE_OK)
            throw std::runtime_error("cannot open the test database");
        // Waits up to 5 s for a lock held by another connection before an operation fails with
        // busy.
        sqlite3_busy_timeout(db.get(), 5000);
        db_ = std::move(db);
    }
    return db_.get();
}

PGconn* TempDatabase::server()
{
    // Only a server database made by the constructor can be reached.
    if (serverDatabase_.isEmpty())
        throw std::runtime_error("the test database was not created");
    if (!server_)
        server_ = TestServer::connect(serverDatabase_);
    return server_.get();
}

void TempDatabase::exec(const QString& sql)
{
    if (kind_ == Kind::Server) {
        TestServer::exec(server(), sql);
        // As a file's AUTOINCREMENT: an Id given explicitly moves the next one
        // on (when the main table still numbers its records).
        const PgResult identity = TestServer::exec(
            server(),
            QStringLiteral("SELECT pg_catalog.pg_get_serial_sequence('public.kampelorivandra_tab1', 'id') "
                           "WHERE to_regclass('public.kampelorivandra_tab1') IS NOT NULL"));
        // Runs only when the table exists and its id has a sequence. setval moves the sequence
        // only when the largest Id is above its last value: a maximum of 10 over a last value of 3
        // sets it to 10, so the next insert gets 11. A sequence never used reads as 0.
        if (PQntuples(identity.get()) == 1 && !PQgetisnull(identity.get(), 0, 0)) {
            TestServer::exec(server(),
                             QStringLiteral("SELECT pg_catalog.setval('%1', m) FROM (SELECT max(Id) AS m "
                                            "FROM public.Kampelorivandra_tab1) AS x WHERE m > "
                                            "COALESCE(pg_catalog.pg_sequence_last_value('%1'), 0)")
                                 .arg(QString::fromUtf8(PQgetvalue(identity.get(), 0, 0))));
        }
        return;
    }
    char* err = nullptr;
    // sqlite3_exec runs every statement in sql, so a whole schema goes in one call; the error text
    // is copied before it is freed.
    if (sqlite3_exec(db(), sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string m = err ? err : "error";
        sqlite3_free(err);
        throw std::runtime_error(m);
    }
}

void TempDatabase::addHistory(const QString& who)
{
    if (kind_ == Kind::Server) {
        // On the server, history is added on a connection of its own, inside a transaction of its
        // own.
        ServerDatabase database(TestServer::connectionString(serverDatabase_).toStdString());
        database.exec("BEGIN", "begin");
        History::add(database, HistoryTable::kAsFound);
        database.exec("COMMIT", "commit");
        return;
    }
    exec(QStringLiteral("BEGIN"));
    // The transaction is rolled back when History::add throws, so the file is not left inside an
    // open transaction.
    try {
        History::add(db(), filePath().toStdString(), HistoryTable::kAsFound, who.toStdString());
    } catch (...) {
        exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    exec(QStringLiteral("COMMIT"));
}

qint64 TempDatabase::insert(const Row& row)
{
    // The three optional columns, in bind order; an empty optional becomes SQL NULL.
    const std::optional<QString>* values[] = {&row.steekweoorden, &row.aantek, &row.stamp};
    if (kind_ == Kind::Server) {
        // The UTF-8 bytes stay in utf8 until PQexecParams returns, because params points into
        // them; a parameter left null sends NULL.
        QByteArray utf8[3];
        const char* params[3] = {};
        for (int i = 0; i < 3; ++i) {
            if (values[i]->has_value()) {
                utf8[i] = values[i]->value().toUtf8();
                params[i] = utf8[i].constData();
            }
        }
        const PgResult result(PQexecParams(server(),
                                           "INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) "
                                           "VALUES ($1, $2, $3) RETURNING Id",
                                           3, nullptr, params, nullptr, nullptr, 0));
        if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw std::runtime_error(PQresultErrorMessage(result.get()));
        // The new Id comes back as text through RETURNING.
        return QByteArray(PQgetvalue(result.get(), 0, 0)).toLongLong();
    }
    const SqliteStatement statement
        = prepare(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) VALUES (?,?,?)"));
    sqlite3_stmt* s = statement.get();
    for (int i = 0; i < 3; ++i) {
        if (values[i]->has_value()) {
            const QByteArray u = values[i]->value().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, since u ends with this iteration.
            sqlite3_bind_text(s, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(s, i + 1);
        }
    }
    if (sqlite3_step(s) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db()));
    // The rowid of the row just inserted on this connection.
    return sqlite3_last_insert_rowid(db());
}

SqliteStatement TempDatabase::prepare(const QString& sql)
{
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db(), sql.toUtf8().constData(), -1, &raw, nullptr);
    // Wrapped before the check, so a statement from a failed prepare is still finalized.
    SqliteStatement statement(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db()));
    return statement;
}

std::vector<QStringList> TempDatabase::rows(const QString& sql)
{
    std::vector<QStringList> out;
    if (kind_ == Kind::Server) {
        const PgResult result = TestServer::exec(server(), sql);
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(result.get()); ++c) {
                // NULL cells read as the text <NULL> on both kinds, so the results compare alike.
                if (PQgetisnull(result.get(), r, c))
                    row << QStringLiteral("<NULL>");
                else
                    row << QString::fromUtf8(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c));
            }
            out.push_back(row);
        }
        return out;
    }
    const SqliteStatement statement = prepare(sql);
    sqlite3_stmt* s = statement.get();
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_NULL)
                row << QStringLiteral("<NULL>");
            else
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                         sqlite3_column_bytes(s, c));
        }
        out.push_back(row);
    }
    // The loop ends at the first step that is not a row; anything but SQLITE_DONE then means an
    // error.
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db()));
    return out;
}

QString TempDatabase::scalar(const QString& sql)
{
    const auto r = rows(sql);
    // The first column of the first row, or an empty string when there is no row or no column; a
    // NULL value gives <NULL>.
    return r.empty() || r.front().isEmpty() ? QString() : r.front().front();
}

void TempDatabase::refuse(const QString& event, const QString& message)
{
    if (kind_ == Kind::Server) {
        // event and message are put into the SQL text as they are, e.g. refuse("UPDATE", "no")
        // makes every update of the table fail with "no". The server needs a trigger function as
        // well as the trigger.
        exec(QStringLiteral("CREATE FUNCTION public.refuse() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$BEGIN RAISE EXCEPTION '%2'; END$$; "
                            "CREATE TRIGGER refuse BEFORE %1 ON Kampelorivandra_tab1 "
                            "FOR EACH ROW EXECUTE FUNCTION public.refuse()")
                 .arg(event, message));
        return;
    }
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON Kampelorivandra_tab1 "
                        "BEGIN SELECT RAISE(ABORT, '%2'); END")
             .arg(event, message));
}

int TempDatabase::tableCount()
{
    return scalar(kind_ == Kind::Server
                      ? QStringLiteral("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = 'public'")
                      : QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type='table'"))
        .toInt();
}

std::vector<QStringList> TempDatabase::schema()
{
    if (kind_ == Kind::Server) {
        return rows(QStringLiteral("SELECT table_schema, table_name, column_name, data_type FROM "
                                   "information_schema.columns WHERE table_schema NOT IN ('pg_catalog', "
                                   "'information_schema') ORDER BY 1, 2, ordinal_position"));
    }
    // For a file: each schema object's CREATE text, then a last row with the user_version.
    auto out = rows(QStringLiteral("SELECT sql FROM sqlite_schema"));
    out.push_back(rows(QStringLiteral("PRAGMA user_version")).front());
    return out;
}

QString TempDatabase::hexOf(const QString& expression)
{
    // Both give the uppercase hex of the UTF-8 bytes, e.g. é gives C3A9 on either kind.
    return kind_ == Kind::Server ? QStringLiteral("upper(encode(convert_to(%1, 'UTF8'), 'hex'))").arg(expression)
                                 : QStringLiteral("hex(%1)").arg(expression);
}

QStringList TempDatabase::records(const QString& columns)
{
    QStringList out;
    // e.g. records("Id, Aantek") gives one "1|x" line per row, in Id order.
    for (const QStringList& row : rows(QStringLiteral("SELECT %1 FROM Kampelorivandra_tab1 ORDER BY Id").arg(columns)))
        out << row.join(u'|');
    return out;
}

void TempDatabase::connect(Connection& con) const
{
    // The connection string comes from the program's own lookup for the exe path, so a test
    // connects the way the program does.
    con.setConnectionString(TKampelorivandraDatF1::connectionStringFor(exePath()));
    con.setConnected(true);
}
