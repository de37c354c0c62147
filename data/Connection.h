#pragma once

#include "data/engine/Engine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// The one connection to the database. Its connection string names the file
// after "Data Source="; connecting opens that file, which must exist already
// (nothing is ever created here). The file is either the database itself or a
// link file naming a database server (ServerLink), which is then used instead.
// Other copies of the program may have the same database open: a writer that
// finds it locked waits up to busyTimeoutMs() for the lock instead of failing
// at once. Another file may be put in the open file's place (a restore renames
// a copy over it); reopenIfReplaced() notices that and opens the file there now.
class Query;
class SqliteEngine;

class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    // Closes the database; never throws.
    ~Connection() override;

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setConnectionString(const QString& connectionString);
    QString connectionString() const { return connectionString_; }

    // The file path after "Data Source=": up to the next ';', or, where it
    // starts with a double quote, up to the next lone double quote, a doubled
    // one standing for itself (as quotedValue() writes it). Empty if absent.
    static QString dataSourceOf(const QString& connectionString);
    // value as a connection string's value, which dataSourceOf() reads back
    // whole: as it is, unless it holds a ';' or starts with a double quote;
    // then between double quotes, each one inside doubled.
    static QString quotedValue(const QString& value);
    QString dataSource() const { return dataSourceOf(connectionString_); }
    // The database's name, as the top of a printed list gives it: the name
    // of the database file (or of the link file), without its folder.
    QString databaseName() const;

    // Opens (true) or closes (false) the database. A name that is no file (a
    // folder, a named pipe, a device, a socket), symbolic links that lead in a
    // circle and a file or folder this user may not read are refused before
    // anything is opened, with EngineError of that kind naming the path (links
    // to a file are followed). Opening a missing or damaged file raises
    // EngineError with the engine's message and the path, as does a link file
    // that is unfit or whose server cannot be reached or refuses the sign-in;
    // the connection then stays closed.
    void setConnected(bool connected);
    bool connected() const { return engine_ != nullptr; }
    // Whether the open database is a server's (named by a link file).
    bool onServer() const { return engine_ != nullptr && file_ == nullptr; }

    // Kept as a setting only: the connection stays open until closed explicitly.
    void setKeepConnection(bool keep) { keepConnection_ = keep; }
    bool keepConnection() const { return keepConnection_; }

    // Opens the connection when it is closed; raises as setConnected(true).
    void ensureConnected();

    // Whether another file now stands at the open database file's path (the
    // engine finds its file moved or removed, or the path leads to a file of
    // another identity); if so, closes the old file and opens the one there
    // now, raising as setConnected(true) when it cannot, and returns true.
    // Raises Gone, the old file closed, when nothing stands at the path: the
    // user puts the file back and does it again.
    // False, with nothing done, when the connection is closed or leads to a
    // server. Called before every write, search and filter, so that none of
    // them goes to a file that nobody will see again.
    bool reopenIfReplaced();

    // The open database's engine; opens the connection first when it is
    // closed, raising as setConnected(true). A query still reading its result
    // in steps reads the rest first, so that every statement finds the
    // connection free and the result whole.
    Engine& engine();
    // The query whose result is still being read in steps, and its end.
    void setLoadingQuery(Query* query);
    void loadingEnded(const Query* query);

    static constexpr int busyTimeoutMs() { return 5000; }

signals:
    // Emitted before the database is closed, so that holders of prepared
    // statements on it can drop them first.
    void aboutToDisconnect();

private:
    // Tells the holders of prepared statements, then closes the engine.
    void closeEngine() noexcept;

    // Which file a path leads to: its device and inode.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    // The identity of the file that path leads to, after refusing (raising
    // EngineError) what is no file or may not be read; nullopt when there is
    // nothing there, which the engine's open then reports.
    static std::optional<FileIdentity> checkedFile(const QString& path);
    // The identity of what path leads to now; nullopt when nothing is there.
    static std::optional<FileIdentity> identityAt(const QString& path);

    QString connectionString_;
    std::unique_ptr<Engine> engine_;
    SqliteEngine* file_ = nullptr;             // engine_ when it is a database file
    std::optional<FileIdentity> fileIdentity_; // the open file's, as its path led to it when opened
    QPointer<Query> loadingQuery_;
    bool keepConnection_ = false;
};
