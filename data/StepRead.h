#pragma once

#include "data/QueryStatement.h"
#include "data/engine/Engine.h"

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class PreparedStatement;
class Snapshot;

// A result read in steps into a snapshot: one statement read some rows at a
// time, its read going on in between, or a statement over the table read by
// ranges of Id, each step a statement of its own that is read to its end at
// once. It only reads: which snapshot the rows go into, and when they are on
// show, is for its caller to say.
class StepRead {
public:
    using IdSteps = QueryStatement::IdSteps;

    StepRead();
    ~StepRead();
    StepRead(const StepRead&) = delete;
    StepRead& operator=(const StepRead&) = delete;

    // Rows of the first step of a read in steps, and of each later one.
    void setStepRows(size_t firstRows, size_t rowsPerStep);
    size_t firstStepRows() const { return firstStepRows_; }
    size_t rowsPerStep() const { return stepRows_; }

    // Reads up to maxRows rows of the result of statement, which returns
    // rows, into rows, which it resets. Returns true once the last row is
    // in; else the read goes on with readOn(). Raises EngineError as read()
    // does.
    bool start(std::unique_ptr<PreparedStatement> statement, Snapshot& rows, size_t maxRows);
    // Reads the records of steps into rows by ranges of Id in ascending
    // order, each starting at the smallest Id after the range before: the
    // first step spans firstWidth Ids, and the steps go on until rows holds
    // at least minRows rows or the last is in. rows is reset by the first
    // step once it has run, so a read that cannot start leaves it as it was.
    // Returns true once the last row is in. Raises EngineError when a step
    // fails; the read is then over.
    bool startById(Engine& engine, const IdSteps& steps, Engine::Access access, size_t firstWidth, Snapshot& rows,
                   size_t minRows);
    // Reads at least count more rows into rows (a step by Id may bring more),
    // or up to the last; a read by Id runs its steps on the engine that
    // engine gives. Returns true once the last row is in. Raises EngineError
    // when the read fails; it is then over.
    bool readOn(const std::function<Engine&()>& engine, Snapshot& rows, size_t count);
    // Whether rows are still to come.
    bool going() const { return statement_ != nullptr || idRead_.has_value(); }
    // Whether the read is by ranges of Id, each step a statement of its own.
    bool byId() const { return idRead_.has_value(); }
    // Drops the rest of the read.
    void stop();

    // statement.readSome() into rows, or with appends statement.appendInto()
    // (every row, after those rows holds); true once the last row is in.
    // Raises EngineError of kind TooLarge or OutOfMemory for a result too
    // large to hold, and as the statement does.
    static bool read(PreparedStatement& statement, Snapshot& rows, size_t maxRows, bool appends = false);

private:
    // One step by Id into rows; ends the read once no record is left.
    void readIdStep(Engine& engine, Snapshot& rows);
    // The smallest Id of the table from from on; nullopt when there is none.
    std::optional<qint64> firstIdFrom(Engine& engine, qint64 from);

    size_t firstStepRows_ = 4096;
    size_t stepRows_ = 32768;
    std::unique_ptr<PreparedStatement> statement_; // a statement whose read goes on
    // A read by Id that has records still to come: its statements, where the
    // next step starts, how many Ids it spans, and whether the result has begun.
    struct IdRead {
        IdSteps steps;
        Engine::Access access;
        qint64 from;
        size_t width;
        bool started = false;
    };
    std::optional<IdRead> idRead_;
    std::unique_ptr<Snapshot> idProbe_; // the smallest Id that a step starts from
};
