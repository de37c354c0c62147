#include "data/Connection.h"

#include "data/EngineError.h"
#include "data/UnicodeLike.h"

#include <sqlite3.h>

Connection::Connection(QObject* parent)
    : QObject(parent)
{
}

Connection::~Connection()
{
    setConnected(false);
}

void Connection::setConnectionString(const QString& connectionString)
{
    connectionString_ = connectionString;
}

QString Connection::dataSourceOf(const QString& connectionString)
{
    static const QString key = QStringLiteral("Data Source=");
    const qsizetype start = connectionString.indexOf(key, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype from = start + key.size();
    const qsizetype end = connectionString.indexOf(u';', from);
    return connectionString.mid(from, end < 0 ? -1 : end - from);
}

void Connection::setConnected(bool connect)
{
    if (connect == connected())
        return;
    if (!connect) {
        emit aboutToDisconnect();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return;
    }

    const QString path = dataSource();
    sqlite3* db = nullptr;
    // READWRITE without CREATE: a missing file is an error, never a new empty database.
    // NOMUTEX: one thread uses the connection, so the engine takes no lock on each call.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw EngineError(QStringLiteral("Could not open the database file \"%1\": %2").arg(path, message));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs());
    UnicodeLike::install(db);

    // A file that is not a database opens without complaint; reading its schema
    // tells at once, so that the error comes where the connection is opened.
    char* err = nullptr;
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        sqlite3_close_v2(db);
        throw EngineError(QStringLiteral("Could not open the database file \"%1\": %2").arg(path, message));
    }
    db_ = db;
}

void Connection::ensureConnected()
{
    if (!connected())
        setConnected(true);
}
