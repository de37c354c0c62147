#include "data/Connection.h"

#include "data/EngineError.h"
#include "data/UnicodeLike.h"

namespace {

EngineError openError(const QString& path, const QString& message)
{
    return EngineError(QStringLiteral("Could not open the database file \"%1\": %2").arg(path, message));
}

} // namespace

Connection::Connection(QObject* parent)
    : QObject(parent)
{
}

Connection::~Connection()
{
    closeHandle();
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

void Connection::closeHandle() noexcept
{
    if (!db_)
        return;
    // The queries' slots only drop their prepared statements, which cannot fail.
    emit aboutToDisconnect();
    db_.reset();
}

void Connection::setConnected(bool connect)
{
    if (connect == connected())
        return;
    if (!connect) {
        closeHandle();
        return;
    }

    const QString path = dataSource();
    sqlite3* raw = nullptr;
    // READWRITE without CREATE: a missing file is an error, never a new empty database.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw openError(path, db ? QString::fromUtf8(sqlite3_errmsg(db.get())) : QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), busyTimeoutMs());
    if (UnicodeLike::install(db.get()) != SQLITE_OK)
        throw openError(path, QString::fromUtf8(sqlite3_errmsg(db.get())));

    // A file that is not a database opens without complaint; reading its schema
    // tells at once, so that the error comes where the connection is opened.
    char* err = nullptr;
    if (sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db.get()));
        sqlite3_free(err);
        throw openError(path, message);
    }
    db_ = std::move(db);
}

void Connection::ensureConnected()
{
    if (!connected())
        setConnected(true);
}
