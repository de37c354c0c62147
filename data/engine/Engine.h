#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PreparedStatement;
class StatementWatch;
class SqlLiterals;

// An open database behind the engine layer. Every statement the program runs
// goes through prepare(); the rest of the program never sees which engine it is.
class Engine {
public:
    // Whether a statement may change the database.
    enum class Access {
        ReadWrite,
        ReadOnly, // refuse, before anything runs, what could change the database or a file
    };

    // How long a statement with Access::ReadOnly may run before the engine
    // ends it (see readOnlyTimeLimit()).
    static constexpr int kReadOnlyTimeLimitSeconds = 30;

    virtual ~Engine() = default;

    // Prepares command, which must be exactly one statement: blanks, line
    // breaks, comments and semicolons may stand around it, anything else is
    // refused. With Access::ReadOnly a statement that could change the database
    // or a file is refused, or is made unable to change anything when it runs.
    // Raises EngineError with the engine's message when the command is refused.
    virtual std::unique_ptr<PreparedStatement> prepare(const QString& command, Access access) = 0;

    // Whether command is a statement that could change the database, a file or
    // the connection (anything but a statement that reads and shows rows).
    // False when it does not prepare at all: its error comes when it runs.
    // When the engine can name what in it would act, refused receives that in
    // the engine's words ("PRAGMA locking_mode"); else it is left empty. Runs
    // nothing, and nothing in command acts while it is judged.
    virtual bool couldChange(const QString& command, QString& refused) = 0;

    // Whether every record of table holds a whole number in its column Id,
    // so that ranges of Id find each record (its Id the table's own
    // numbering, as in the tables kampelo-makedb makes). False for a table of
    // another tool whose Id may hold text, nothing or a fraction, and for one
    // that is not there. Raises EngineError only when the database cannot be
    // reached.
    virtual bool wholeNumberIds(const QString& table) = 0;

    // The Id that the last INSERT on this connection gave its new record (the
    // table's own numbering); nullopt when that is not known, for instance
    // because the connection was opened anew since. Never raises.
    virtual std::optional<qint64> lastInsertId() = 0;

    // Runs write, which runs the program's own statements that change records,
    // as one change of the database signed with who made it. Where the
    // database keeps its change log (HistoryTable.h) and its triggers cannot
    // tell who (a file: they log 'unknown'), write runs in one transaction
    // with a second write that puts this user's name (processUserName()) in
    // the log's rows that write made, so that a change is never committed
    // unsigned. On a server the triggers sign with the role that signed in,
    // and a database without the log has nobody to tell: there write runs as
    // it is. Raises what write raises and EngineError when the transaction
    // fails; the transaction is rolled back then, nothing changed.
    virtual void writeSigned(const std::function<void()>& write) { write(); }

    // Ends the statement that runs now, called from a StatementWatch's wait
    // while it runs: the statement raises EngineError of kind Stopped.
    // Nothing happens when none runs. Never throws.
    virtual void interrupt() noexcept = 0;

    // A statement with Access::ReadOnly runs at most this long, counted from
    // its start, and then raises EngineError of kind TimedOut; inside an open
    // StatementWatch it has only what is left of the watch's budget, which is
    // this limit for the whole run.
    std::chrono::milliseconds readOnlyTimeLimit() const { return readOnlyTimeLimit_; }
    // Replaces the limit (for tests).
    void setReadOnlyTimeLimit(std::chrono::milliseconds limit) { readOnlyTimeLimit_ = limit; }
    // The watch open on this engine; null when none is.
    StatementWatch* watch() const { return watch_; }

    // How values are written into this engine's statements. Lives as long as
    // the engine.
    virtual const SqlLiterals& literals() const = 0;

    // The message with which a statement that could change the database is
    // refused where only reading is allowed.
    static QString readOnlyRefusal()
    {
        return QStringLiteral("Only statements that read can run here. This statement could change the database "
                              "or its files, so nothing was run.");
    }
    // The same, naming what the engine refused (its own words, as details);
    // without details for an empty refused.
    static QString readOnlyRefusal(const QString& refused)
    {
        if (refused.isEmpty())
            return readOnlyRefusal();
        return readOnlyRefusal() + QStringLiteral("\n\nDetails: the engine refused %1.").arg(refused);
    }

protected:
    // For the engines, as a statement with Access::ReadOnly starts: its time
    // limit, what is left of the open watch's budget or else the whole limit.
    // Raises EngineError of kind Stopped when the watch was stopped, and of
    // kind TimedOut when its budget is spent, so that nothing starts.
    std::chrono::milliseconds startReading() const;
    // For the engines, as any statement is prepared or sent: raises
    // EngineError while the open watch's wait runs, which may run no
    // statement of its own on the connection that waits for one.
    void refuseWhileWaiting() const;

private:
    friend class StatementWatch;

    StatementWatch* watch_ = nullptr;
    std::chrono::milliseconds readOnlyTimeLimit_{std::chrono::seconds(kReadOnlyTimeLimitSeconds)};
};
