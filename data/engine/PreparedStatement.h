#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>

class Snapshot;

// One statement as the engine prepared and checked it, ready to run. It is run
// at most once: either to its end for what it changes, or for its rows.
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;

    // Whether running it yields a result set (it has result columns).
    virtual bool returnsRows() const = 0;
    // Whether it only reads: it can change neither the database nor any file.
    virtual bool readOnly() const = 0;

    // Runs it to its end and returns the rows it inserted, updated or deleted
    // (0 when none matched). Raises EngineError with the engine's message.
    virtual qint64 run() = 0;

    // Runs it and appends every row of its result to snapshot, after resetting
    // it to the result's column names (an unnamed expression column is named
    // Expr1000, Expr1001, ... in order). Raises EngineError when the statement
    // fails; snapshot is reset only once the first row (or the end) has been
    // read, so a statement that cannot start leaves it as it was.
    virtual void readInto(Snapshot& snapshot) = 0;

    // Runs it and appends every row of its result to snapshot after the rows
    // that snapshot holds already: for a result that several statements read
    // one after the other, each the next step of it. Raises EngineError when
    // the statement fails, or when its columns are not snapshot's (nothing is
    // appended then).
    virtual void appendInto(Snapshot& snapshot) = 0;
    // The message with which appendInto() refuses a result of other columns.
    static QString otherColumnsRefusal()
    {
        return QStringLiteral("The table's fields changed while its records were being read, so not every record "
                              "could be shown. Search again to show them.");
    }

    // Reads up to maxRows more rows of its result into snapshot, which the
    // first call resets as readInto() does; returns true once the last row is
    // in. A statement that reads in steps keeps its read going in between, so
    // that the first rows can be shown while the rest still come. An engine
    // that cannot read in steps reads everything at the first call.
    virtual bool readSome(Snapshot& snapshot, size_t maxRows)
    {
        readInto(snapshot);
        return true;
    }
};
