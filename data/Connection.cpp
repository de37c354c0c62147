#include "data/Connection.h"

#include "data/LinkFilePermissions.h"
#include "data/Query.h"
#include "data/ServerLink.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/postgres/PostgresEngine.h"
#include "data/sqlite/SqliteEngine.h"
#include "store/Snapshot.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(Connection::busyTimeoutMs() == SqliteEngine::kBusyTimeoutMs);
static_assert(Connection::busyTimeoutMs() == PostgresEngine::kLockTimeoutMs);

namespace {

// The tables that every database file of the program holds.
const QStringList kProgramTables{QStringLiteral("Kampelorivandra_tab1"), QStringLiteral("Kampelorivandra_tab1_1")};

// Raises MissingTables when the database file at path lacks the program's
// records table, naming the tables and views it holds instead and the two
// that the program's database holds: a wrong file is told at once, not as an
// engine's words at the first search. A file without the merge table alone
// opens; the merge says so when it runs.
void checkProgramTables(SqliteEngine& file, const QString& path)
{
    const auto statement = file.prepare(QStringLiteral("SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                                                       "AND name NOT LIKE 'sqlite!_%' ESCAPE '!' ORDER BY name"),
                                        Engine::Access::ReadOnly);
    Snapshot rows({});
    statement->readInto(rows);
    QStringList found;
    for (int row = 0; row < rows.rowCount(); ++row)
        found << rows.text(row, 0);
    if (!found.contains(kProgramTables.front(), Qt::CaseInsensitive))
        throw EngineError(EngineError::Kind::MissingTables, UserMessages::missingTables(path, found, kProgramTables));
}

} // namespace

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

QString Connection::databaseName() const
{
    return QFileInfo(dataSource()).fileName();
}

QString Connection::dataSourceOf(const QString& connectionString)
{
    static const QString key = QStringLiteral("Data Source=");
    const qsizetype start = connectionString.indexOf(key, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype from = start + key.size();
    if (from < connectionString.size() && connectionString[from] == u'"') {
        QString value;
        for (qsizetype i = from + 1; i < connectionString.size(); ++i) {
            if (connectionString[i] != u'"') {
                value += connectionString[i];
            } else if (i + 1 < connectionString.size() && connectionString[i + 1] == u'"') {
                value += u'"';
                ++i;
            } else {
                break;
            }
        }
        return value;
    }
    const qsizetype end = connectionString.indexOf(u';', from);
    return connectionString.mid(from, end < 0 ? -1 : end - from);
}

QString Connection::quotedValue(const QString& value)
{
    if (!value.contains(u';') && !value.startsWith(u'"'))
        return value;
    QString doubled = value;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

std::optional<Connection::FileIdentity> Connection::identityAt(const QString& path)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

std::optional<Connection::FileIdentity> Connection::checkedFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status { };
    if (::stat(name.constData(), &status) != 0) {
        if (errno == ELOOP)
            throw EngineError(EngineError::Kind::LinkLoop, UserMessages::linkLoop(path));
        if (errno == EACCES)
            throw EngineError(EngineError::Kind::NotReadable, UserMessages::notReadable(path));
        return std::nullopt; // nothing there: the engine's open says so
    }
    // Only a file is opened: reading a named pipe waits until someone writes
    // into it, and a folder, a device or a socket holds no database.
    const auto refusal = [&path](const char* what) {
        return EngineError(EngineError::Kind::NotAFile, UserMessages::notAFile(path, QString::fromLatin1(what)));
    };
    if (S_ISDIR(status.st_mode))
        throw refusal("a folder");
    if (S_ISFIFO(status.st_mode))
        throw refusal("a named pipe (FIFO)");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        throw refusal("a device");
    if (S_ISSOCK(status.st_mode))
        throw refusal("a socket");
    if (!S_ISREG(status.st_mode))
        throw refusal("something other than a file");
    // As the user the program runs as, with the capabilities it has.
    if (::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) != 0 && errno == EACCES)
        throw EngineError(EngineError::Kind::NotReadable, UserMessages::notReadable(path));
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

void Connection::closeEngine() noexcept
{
    if (!engine_)
        return;
    // The queries' slots only drop their prepared statements, which cannot fail;
    // a read in steps ends with its statement.
    emit aboutToDisconnect();
    loadingQuery_ = nullptr;
    file_ = nullptr;
    fileIdentity_.reset();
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
    const std::optional<FileIdentity> identity = checkedFile(path);
    std::unique_ptr<SqliteEngine> file;
    try {
        file = std::make_unique<SqliteEngine>(path);
    } catch (const EngineError& e) {
        throw EngineError(e.kind(), UserMessages::opening(e, path));
    }
    std::optional<QString> link;
    try {
        link = ServerLink::connectionStringIn(*file);
    } catch (const EngineError& e) {
        throw EngineError(e.kind(), UserMessages::of(e, path, true));
    }
    if (link) {
        // A link file: the server it names is the database; nothing else in the
        // file is used. It decides where users sign in, so only one that
        // nobody else could have written is used.
        file.reset();
        LinkFilePermissions::check(path);
        try {
            // A server over the network proves itself with a certificate that the
            // office's root certificate beside the link signed, so that root
            // certificate must be as trustworthy as the link.
            if (PostgresConnectionString::overNetwork(*link))
                LinkFilePermissions::checkRootCertificate(PostgresConnectionString::rootCertificateFor(path), path);
            engine_ = std::make_unique<PostgresEngine>(*link, path);
        } catch (const EngineError& e) {
            throw EngineError(e.kind(), UserMessages::of(e, path, true));
        }
        return;
    }
    checkProgramTables(*file, path);
    file_ = file.get();
    fileIdentity_ = identity;
    engine_ = std::move(file);
}

bool Connection::reopenIfReplaced()
{
    if (file_ == nullptr)
        return false;
    const std::optional<FileIdentity> identity = identityAt(dataSource());
    if (!file_->fileMoved() && identity == fileIdentity_)
        return false;
    if (!identity && !QFileInfo::exists(dataSource())) {
        closeEngine();
        throw EngineError(EngineError::Kind::Gone, UserMessages::gone(dataSource()));
    }
    closeEngine();
    setConnected(true);
    return true;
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
