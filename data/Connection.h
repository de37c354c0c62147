#pragma once

#include "data/engine/Engine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

// The one connection to the database. Its connection string names the file
// after "Data Source="; connecting opens that file, which must exist already
// (nothing is ever created here). The file is either the database itself or a
// link file naming a database server (ServerLink), which is then used instead.
// Other copies of the program may have the same database open: a writer that
// finds it locked waits up to busyTimeoutMs() for the lock instead of failing
// at once.
class Query;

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

    // The file path after "Data Source=" up to the next ';' (empty if absent).
    static QString dataSourceOf(const QString& connectionString);
    QString dataSource() const { return dataSourceOf(connectionString_); }

    // Opens (true) or closes (false) the database. Opening a missing or
    // unreadable file raises EngineError with the engine's message and the path,
    // as does a link file that is unfit or whose server cannot be reached or
    // refuses the sign-in; the connection then stays closed.
    void setConnected(bool connected);
    bool connected() const { return engine_ != nullptr; }

    // Kept as a setting only: the connection stays open until closed explicitly.
    void setKeepConnection(bool keep) { keepConnection_ = keep; }
    bool keepConnection() const { return keepConnection_; }

    // Opens the connection when it is closed; raises as setConnected(true).
    void ensureConnected();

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

    QString connectionString_;
    std::unique_ptr<Engine> engine_;
    QPointer<Query> loadingQuery_;
    bool keepConnection_ = false;
};
