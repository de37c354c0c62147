#pragma once

#include "data/QueryStatement.h"
#include "data/ShownResult.h"
#include "data/StepRead.h"
#include "data/engine/Engine.h"
#include "data/engine/EngineError.h"
#include "data/engine/StoredValue.h"
#include "store/Snapshot.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Connection;

// A statement on the connection and, once opened, its result as a static
// snapshot with a current row. It coordinates three pieces, each with one
// job: the statement and how it runs (QueryStatement), the read in steps
// (StepRead), and the result that the views show with the last one to fall
// back to (ShownResult); it tells the views of each change.
//
// Its getters read what is held: none of them reads the database. While rows
// are still to come (loading()), they see the rows read so far;
// finishLoading() reads the rest.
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
    const QStringList& sqlLines() const { return statement_.lines(); }
    QString commandText() const;

    // While set, execute() and open() refuse, before anything runs, a command
    // that could change the database or a file; only statements that read get
    // through. It stays with the statement text until changed.
    void setReadOnly(bool readOnly) { statement_.setReadOnly(readOnly); }
    bool readOnly() const { return statement_.readOnly(); }

    // Runs the command. An INSERT, UPDATE or DELETE sets rowsAffected() to the rows
    // it changed (0 when none matched). A SELECT has no side effects: it is only
    // prepared, which checks it, and kept for the next open(). Opens the connection
    // first when it is closed. Does not change whether the query is active.
    // Raises EngineError with the engine's message when the command is refused.
    void execute();
    qint64 rowsAffected() const { return statement_.rowsAffected(); }
    // The Id that the last INSERT on the connection gave its record; nullopt
    // when the engine cannot tell. Never raises.
    std::optional<qint64> lastInsertId();

    // Executes a statement: closes the query, replaces its statement text by
    // lines, sets whether it may change the database and executes it. Raises
    // EngineError when the engine refuses it; the query then stays closed.
    void executeStatement(const QStringList& lines, Engine::Access access = Engine::Access::ReadWrite);
    // executeStatement() of a statement of the program's that changes records,
    // as one change signed with who made it (Engine::writeSigned()). Raises
    // EngineError as executeStatement() does, worded for the user, also when
    // the transaction around it fails; nothing changed then.
    void executeSigned(const QStringList& lines);
    // Reloads: executeStatement(), then opens the query on the statement's result.
    void reload(const QStringList& lines, Engine::Access access = Engine::Access::ReadWrite);

    // How a statement over the records of the table is read in steps by
    // ranges of Id (QueryStatement::IdSteps).
    using IdSteps = QueryStatement::IdSteps;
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
    // rest still come (rowsAppended()); the statement runs once. Any
    // statement on the same connection (execute() too) reads the rest first,
    // so it behaves as after the read; whoever needs the whole result before
    // that reads the rest with finishLoading().
    void setLoadsInSteps(bool inSteps) { loadsInSteps_ = inSteps; }
    // Rows per step of such a read: the first step's, and each later one's.
    void setLoadSteps(int firstRows, int rowsPerStep);
    // Whether rows are still to come.
    bool loading() const { return read_.going(); }
    // Reads what is still to come, at once. Raises EngineError when the read
    // fails, of its kind; the query is then closed, and keeps its rows on
    // show as after any failure.
    void finishLoading();
    bool active() const { return result_.openRows() != nullptr; }

    // While set, a statement that fails keeps the rows of the last result on
    // show (shownRows()) when they are still intact, and its error says so:
    // the grid is never left empty as if the records were lost. A read that
    // fails before its rows are on show (a reload read as one, or by Id with
    // every step before it is shown) leaves the last result whole; one that
    // fails while its first rows are on show (setLoadsInSteps()) keeps those.
    void setKeepsRowsOnFailure(bool keep) { keepsRowsOnFailure_ = keep; }
    // The rows a view shows: the open result; after a failed statement of a
    // query that keeps its rows, the rows of its last result; else none.
    const Snapshot* shownRows() const;

    // A result that would hold more than Snapshot::machineLimit() bytes, or
    // more than the memory there is, stops being read with EngineError
    // saying so; when that happens before the result is on show, the last
    // result comes back whole, as if the statement had not run. Replaces
    // that limit (for tests).
    void setResultLimit(size_t bytes) { result_.setLimit(bytes); }

    // The open result, as read so far. recordCount() is 0 while closed.
    int recordCount() const;
    const Snapshot* snapshot() const { return result_.openRows(); }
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
    // error is of the failure's kind, with what the user reads.
    void loadFailed(const EngineError& error);

private:
    // Raises error again after a statement failed, of its kind, with the
    // user's sentence where the engine gave only its own words, keeping the
    // last rows on show where the query keeps them.
    [[noreturn]] void fail(const EngineError& error);
    // error, of its kind, with the user's sentence where the engine gave
    // only its own words, and where the last rows stay on show after the
    // failure, saying so.
    EngineError withKeptRows(const EngineError& error);
    // Shows the last rows after a failure where the query keeps them.
    void keepRowsAfterFailure();
    void stopShowingPreviousRows();
    // Closes the query after a read that failed once its rows were on show;
    // returns error as withKeptRows() does.
    EngineError abandon(const EngineError& error);
    // Opens the rows read into the result's snapshot, positioned on the first
    // row, and goes on reading from the event loop while rows are to come.
    void showOpened(bool complete);
    // One step of a read in steps, from the event loop (invoked by name, so
    // that queueing it allocates nothing).
    Q_INVOKABLE void loadStep();
    // Reads up to rows more rows; finishes the read once the last is in.
    void readMore(size_t rows);
    // The engine for a step of the query's own read: the read is no longer
    // the connection's read to finish first.
    Engine& engineForStep();
    void scheduleStep();
    // Tests the rows that came since the last look for the row that locate()
    // waits for; once found, or once the last row is in, makes it current.
    void continueLocate();
    // Makes row current and tells the views.
    void moveTo(int row);

    Connection& connection_;
    QueryStatement statement_;
    StepRead read_;
    ShownResult result_;
    bool keepsRowsOnFailure_ = false;
    bool loadsInSteps_ = false;
    int recNo_ = -1;
    RowTest locating_;    // the row locate() waits for
    int locatedUpTo_ = 0; // the rows it has tested
};
