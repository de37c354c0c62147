#pragma once

#include "data/engine/StatementWatch.h"
#include "statements/FilterStatements.h"

#include <QString>
#include <QStringList>
#include <vector>

class Connection;
class FieldTable;
class Query;

// The filter without a window: composes the statement from a filter as the
// user set it, and runs what the user then has in the memo, composed or
// edited: it counts the matches on the side query and reloads the grid query
// with the statement, both only reading. It shows nothing itself but returns
// an outcome that the window turns into the count box, an error box or its
// closing. Both statements of a run share one time budget, and the user may
// stop a run while it goes on.
class FilterSession {
public:
    // What a run came to.
    struct Outcome {
        enum class Kind {
            Shown,       // counted, and the grid query holds the matches
            Refused,     // the statement could change the database: nothing ran
            CountFailed, // the count failed or was stopped: the grid query is as it was
            GridFailed,  // counted, but the grid query failed or was stopped and stays closed
            Empty,       // the memo holds no statement: nothing ran
            Incomplete,  // the memo holds the composed statement, and rows of it cannot run: nothing ran
        };
        Kind kind = Kind::Shown;
        QString count;   // the number of matches, decimal digits; empty when not counted
        QString message; // what the user is told when the run did not show the matches
        // What the user is told besides: that another file had taken the
        // database file's place, and the run read the file there now; empty
        // when nothing happened besides.
        QString notice;
        bool counted() const { return kind == Kind::Shown || kind == Kind::GridFailed; }
        bool operator==(const Outcome&) const = default;
    };

    // grid is the query the browser's grid shows, side the query that counts;
    // both stand on connection. fields is the field descriptor table whose
    // names and types the composition reads. All must outlive the session.
    FilterSession(Connection& connection, Query& grid, Query& side, const FieldTable& fields);

    const FieldTable& fields() const { return fields_; }

    // The filter statement for filter, one element a memo line. The session
    // remembers it, so that a run of exactly these lines counts by their
    // conditions. Raises what the field table raises when its field count is
    // unreadable.
    QStringList compose(const FilterStatements::Filter& filter);

    // Runs the statement that memoText holds, its lines split as the memo
    // shows them. Before anything runs: an empty memo (or one of blanks only)
    // comes to Empty; the lines the session last composed, while rows of their
    // filter cannot run (FilterStatements::faults), come to Incomplete, every
    // such row named in the message with what to do; a statement that could
    // change the database is refused. Else it counts its matches on the side
    // query and reloads the grid query with its lines, both only reading. The
    // grid query keeps only reading also when it runs the statement again
    // later.
    //
    // The run, count and grid statement together, has the engine's read-only
    // time limit as its one budget; a statement that runs past what is left
    // of it is ended and the run fails with the limit's message. While a
    // statement runs, wait is called every few milliseconds (see
    // StatementWatch), and stop() from it ends the run.
    Outcome execute(const QString& memoText, const StatementWatch::Wait& wait = {});

    // Runs the grid query's statement again as the browser does after the
    // window closed (execute, then open when it is closed), under a budget of
    // its own and stoppable as a run is. Raises EngineError as the query does.
    void runGridAgain(const StatementWatch::Wait& wait = {});

    // Ends the run in progress: the statement that runs now ends at once and
    // nothing more of the run starts. Called from a wait; nothing happens
    // when no run is in progress.
    void stop();
    // Whether a run is in progress.
    bool running() const { return watch_ != nullptr; }

    // The statement that counts what lines show: for the lines the session
    // last composed, the count of their conditions; for anything the user
    // wrote or edited, the count of the statement itself.
    QStringList countFor(const QStringList& lines) const;

private:
    Connection& connection_;
    Query& grid_;
    Query& side_;
    const FieldTable& fields_;
    QStringList composed_;                        // what compose() last returned
    std::vector<FilterStatements::Fault> faults_; // what keeps composed_ from running
    StatementWatch* watch_ = nullptr;             // the run in progress
};
