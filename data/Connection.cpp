#include "data/Connection.h"

#include "data/LinkFilePermissions.h"
#include "data/Query.h"
#include "data/ServerLink.h"
#include "data/postgres/PostgresEngine.h"
#include "data/sqlite/SqliteEngine.h"

static_assert(Connection::busyTimeoutMs() == SqliteEngine::kBusyTimeoutMs);
static_assert(Connection::busyTimeoutMs() == PostgresEngine::kLockTimeoutMs);

Connection::Connection(QObject* parent)
    : QObject(parent)
{
}

Connection::~Connection()
{
    closeEngine();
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

void Connection::closeEngine() noexcept
{
    if (!engine_)
        return;
    // The queries' slots only drop their prepared statements, which cannot fail;
    // a read in steps ends with its statement.
    emit aboutToDisconnect();
    loadingQuery_ = nullptr;
    engine_.reset();
}

void Connection::setConnected(bool connect)
{
    if (connect == connected())
        return;
    if (!connect) {
        closeEngine();
        return;
    }
    const QString path = dataSource();
    auto file = std::make_unique<SqliteEngine>(path);
    if (const std::optional<QString> link = ServerLink::connectionStringIn(*file, path)) {
        // A link file: the server it names is the database; nothing else in the
        // file is used. It decides where users sign in, so only one that
        // nobody else could have written is used.
        file.reset();
        LinkFilePermissions::check(path);
        engine_ = std::make_unique<PostgresEngine>(*link, path);
        return;
    }
    engine_ = std::move(file);
}

void Connection::ensureConnected()
{
    if (!connected())
        setConnected(true);
}

void Connection::setLoadingQuery(Query* query)
{
    // One read in steps at a time: every statement on the connection reads the
    // rest of the one before first.
    Q_ASSERT(!loadingQuery_ || loadingQuery_ == query);
    loadingQuery_ = query;
}

void Connection::loadingEnded(const Query* query)
{
    if (loadingQuery_ == query)
        loadingQuery_ = nullptr;
}

Engine& Connection::engine()
{
    if (loadingQuery_)
        loadingQuery_->finishLoading();
    Q_ASSERT(!loadingQuery_);
    ensureConnected();
    return *engine_;
}
