#pragma once

#include "data/engine/Engine.h"
#include "data/engine/StoredValue.h"
#include "store/Snapshot.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Connection;
class EngineError;
class PreparedStatement;

// A statement on the connection, held as a list of lines that are handed to the
// engine joined by CR LF as one command, and, once opened, its result as a static
// snapshot with a current row.
//
// The command must be exactly one statement: blanks, line breaks, comments and
// semicolons may follow it, anything else is refused. There are no parameters.
class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Connection& connection, QObject* parent = nullptr);
    ~Query() override;

    // The connection the query's statements run on.
    Connection& connection() const { return connection_; }

    // Statement text.
    void clearSql();
    void addSql(const QString& line);
    const QStringList& sqlLines() const { return sql_; }
    QString commandText() const;

    // While set, execute() and open() refuse, before anything runs, a command
    // that could change the database or a file; only statements that read get
    // through. It stays with the statement text until changed.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }

    // Runs the command. An INSERT, UPDATE or DELETE sets rowsAffected() to the rows
    // it changed (0 when none matched). A SELECT has no side effects: it is only
    // prepared, which checks it, and kept for the next open(). Opens the connection
    // first when it is closed. Does not change whether the query is active.
    // Raises EngineError with the engine's message when the command is refused.
    void execute();
    qint64 rowsAffected() const { return rowsAffected_; }
    // The Id that the last INSERT on the connection gave its record; nullopt
    // when the engine cannot tell. Never raises.
    std::optional<qint64> lastInsertId();

    // Executes a statement: closes the query, replaces its statement text by
    // lines, sets whether it may change the database and executes it. Raises
    // EngineError when the engine refuses it; the query then stays closed.
    void executeStatement(const QStringList& lines, Engine::Access access = Engine::Access::ReadWrite);
    // Reloads: executeStatement(), then opens the query on the statement's result.
    void reload(const QStringList& lines, Engine::Access access = Engine::Access::ReadWrite);

    // How a statement over the records of the table is read in steps by ranges
    // of Id, each step a statement of its own that is read to its end at once:
    // a file's read lock is then held for one step at a time and is free in
    // between, so that another copy's write waits for one step at most.
    struct IdSteps {
        // The table whose records the statement reads. Only where its Id
        // holds a whole number in every record (Engine::wholeNumberIds()) is
        // the statement read in steps, else as one.
        QString table;
        // The statement for the records whose Id lies in first..last (both
        // included): the whole statement's conditions and order, with that range.
        std::function<QString(qint64 first, qint64 last)> range;
        // The statement whose one value is the smallest Id of the table from
        // from on (of every record, whatever the conditions), NULL when none.
        std::function<QString(qint64 from)> firstIdFrom;
    };
    // Reloads as reload() does the statement, which steps stands for, but opens
    // it, now and whenever it is opened again while the statement text stays,
    // in steps by Id (where the table's Ids allow it): ranges of Id in ascending order, each starting at the
    // smallest Id after the range before. The result holds every record once,
    // in Id order of the ranges, each as it was stored when its step read it:
    // a record that another copy inserts meanwhile is in it when its Id falls
    // in a later step, one deleted meanwhile is not. A step's range holds at
    // most the rows per step of setLoadSteps() (the first one's, for the first
    // step of a read in steps), fewer where the steps before took long.
    void reloadInSteps(const QString& statement, IdSteps steps, Engine::Access access = Engine::Access::ReadWrite);

    // Runs the command and holds all its rows as a snapshot, positioned on the
    // first row; nothing happens when the query is active already. The statement
    // is finished once its last row is in, so no read lock stays on the file.
    // Raises EngineError when the command is refused or returns no result set;
    // the query then stays closed.
    void open();
    // Drops the snapshot, and stops a read in steps; nothing happens when the
    // query is closed already.
    void close();

    // While set, open() reads the first rows at once and the rest in steps
    // from the event loop, so that a view can show the first rows while the
    // rest still come (rowsAppended()); the statement runs once. Whatever
    // needs the whole result (recordCount(), snapshot(), fieldByName(),
    // execute(), any statement on the same connection) reads the rest first,
    // so it behaves as after the read.
    void setLoadsInSteps(bool inSteps) { loadsInSteps_ = inSteps; }
    // Rows per step of such a read: the first step's, and each later one's.
    void setLoadSteps(int firstRows, int rowsPerStep);
    // Whether rows are still to come.
    bool loading() const { return loading_ != nullptr || idRead_.has_value(); }
    // Reads what is still to come, at once. Raises EngineError when the read
    // fails; the query is then closed.
    void finishLoading();
    bool active() const { return snapshot_ != nullptr; }

    // While set, a statement that fails keeps the rows of the last result on
    // show (shownRows()) when they are still intact, and its error says so:
    // the grid is never left empty as if the records were lost.
    void setKeepsRowsOnFailure(bool keep) { keepsRowsOnFailure_ = keep; }
    // The rows a view shows: the open result; after a failed statement of a
    // query that keeps its rows, the rows of its last result; else none.
    const Snapshot* shownRows() const;

    // A result that would hold more than Snapshot::machineLimit() bytes, or
    // more than the memory there is, stops being read with EngineError
    // saying so; when that happens before the result is on show, the last
    // result comes back whole, as if the statement had not run. Replaces
    // that limit (for tests).
    void setResultLimit(size_t bytes) { resultLimit_ = bytes; }

    // The open result, whole. recordCount() is 0 while closed.
    int recordCount() const;
    const Snapshot* snapshot() const;
    // The current row, 0-based; -1 when the result is empty or the query closed.
    int recNo() const { return recNo_; }
    // Moves the current row; ends a locate() that still waits for its row.
    void setRecNo(int row);

    // Whether row of rows is the one looked for.
    using RowTest = std::function<bool(const Snapshot& rows, int row)>;
    // Makes current the first row of the open result for which test holds, or
    // the last row when none does. While the result is still read in steps,
    // the rows that come later are tested as they come, so the row is found
    // also beyond the first step; the search ends when the current row is
    // moved or the query closed before it came. Nothing happens while closed.
    void locate(RowTest test);

    // The named column of the current row as text: NULL as the empty string, a
    // number as its decimal digits, the empty string when there is no current row.
    // Raises EngineError when the query is closed or the result lacks the column.
    QString fieldByName(const QString& name) const;
    // The named column of the current row as the database holds it: its kind
    // and exact bytes; NULL when there is no current row. Raises as fieldByName.
    StoredValue storedByName(const QString& name) const;

signals:
    void aboutToChangeState(); // before the snapshot is replaced or dropped
    void stateChanged();       // after it was replaced or dropped
    void currentRowChanged(int row);
    // A read in steps appended rows: the open result now holds rowCount rows.
    void rowsAppended(int rowCount);
    // A read in steps failed after its first rows; the query is closed.
    void loadFailed(const QString& message);

private:
    [[noreturn]] void raise(const QString& message) const;
    // Raises error again after a statement failed, of its kind, with the
    // user's sentence where the engine gave only its own words, keeping the
    // last rows on show where the query keeps them.
    [[noreturn]] void fail(const EngineError& error);
    // Keeps the last rows on show after a failure where the query keeps them;
    // returns message with what the user then sees.
    QString keepRowsAfterFailure(const QString& message);
    void stopShowingPreviousRows();
    // Closes the query after a failed read, keeping its rows on show where it
    // keeps them; returns message with what the user then sees.
    QString abandon(const QString& message);
    // One step of a read in steps, from the event loop (invoked by name, so
    // that queueing it allocates nothing).
    Q_INVOKABLE void loadStep();
    // Reads up to rows more rows; finishes the read once the last is in.
    void readMore(size_t rows);
    // statement.readSome() into rows, raising EngineError for a result too
    // large to hold (after restoring the spare snapshot's rows, when rows is
    // the spare).
    // With appends, statement.appendInto() instead (all its rows, after those
    // rows holds).
    bool readRows(PreparedStatement& statement, Snapshot& rows, size_t maxRows, bool appends = false);
    // Whether the statement text is one that is read in steps by Id.
    bool readsInIdSteps() const { return idSteps_ && steppedCommand_ == commandText(); }
    // Opens the query in steps by Id (reloadInSteps()).
    void openInIdSteps();
    // Reads the next step by Id into rows; ends the read once no record is left.
    void readIdStep(Snapshot& rows);
    // The smallest Id of the table from from on; nullopt when there is none.
    std::optional<qint64> firstIdFrom(Engine& engine, qint64 from);
    void scheduleStep();
    // Tests the rows that came since the last look for the row that locate()
    // waits for; once found, or once the last row is in, makes it current.
    void continueLocate();
    // Makes row current and tells the views.
    void moveTo(int row);
    // The rest of a read in steps, for a const reader that needs the whole result.
    void completeRead() const { const_cast<Query*>(this)->finishLoading(); }
    Engine::Access access() const { return readOnly_ ? Engine::Access::ReadOnly : Engine::Access::ReadWrite; }

    Connection& connection_;
    QStringList sql_;
    std::unique_ptr<PreparedStatement> prepared_; // a checked SELECT waiting for open()
    QString preparedCommand_;
    std::unique_ptr<Snapshot> snapshot_;
    // The last closed snapshot, refilled by the next open(), which takes over
    // the blocks of its rows that the new result holds unchanged.
    std::unique_ptr<Snapshot> spare_;
    size_t resultLimit_ = Snapshot::machineLimit();
    int recNo_ = -1;
    qint64 rowsAffected_ = 0;
    bool readOnly_ = false;
    bool keepsRowsOnFailure_ = false;
    bool showsPrevious_ = false;    // shownRows() is the spare snapshot
    uint64_t closedGeneration_ = 0; // the spare snapshot's generation when it was closed
    bool loadsInSteps_ = false;
    size_t firstStepRows_ = 4096;
    size_t stepRows_ = 32768;
    std::unique_ptr<PreparedStatement> loading_; // a read in steps still going on
    std::optional<IdSteps> idSteps_;             // how the statement text is read in steps by Id
    QString steppedCommand_;                     // the statement text that idSteps_ stands for
    // A read in steps by Id that has records still to come: its statements,
    // where the next step starts, how many Ids it spans, and whether the
    // result has begun.
    struct IdRead {
        IdSteps steps;
        Engine::Access access;
        qint64 from;
        size_t width;
        bool started = false;
    };
    std::optional<IdRead> idRead_;
    std::unique_ptr<Snapshot> idProbe_; // the smallest Id that a step starts from
    RowTest locating_;                  // the row locate() waits for
    int locatedUpTo_ = 0;               // the rows it has tested
};
