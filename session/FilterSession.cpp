#include "session/FilterSession.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"

#include <optional>

namespace {

// The column in which the engine returns an unnamed COUNT(*).
const QString kCountColumn = QStringLiteral("Expr1000");

// Forgets the session's run when it ends, on every way out.
class Watching {
public:
    explicit Watching(StatementWatch*& current)
        : current_(current)
    {
        Q_ASSERT(current_ == nullptr); // runs do not nest
    }
    ~Watching() { current_ = nullptr; }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

private:
    StatementWatch*& current_;
};

} // namespace

FilterSession::FilterSession(Connection& connection, Query& grid, Query& side, const FieldTable& fields)
    : connection_(connection)
    , grid_(grid)
    , side_(side)
    , fields_(fields)
{
}

QStringList FilterSession::compose(const FilterStatements::Filter& filter)
{
    composed_ = FilterStatements::compose(filter, fields_);
    return composed_;
}

QStringList FilterSession::countFor(const QStringList& lines) const
{
    // The count must be that of the rows the grid then shows. For a composed
    // statement the count of its conditions is; for one the user wrote or
    // edited, only counting the statement itself is.
    return lines == composed_ ? FilterStatements::countStatement(lines) : FilterStatements::countingStatement(lines);
}

FilterSession::Outcome FilterSession::execute(const QString& memoText, const StatementWatch::Wait& wait)
{
    using Kind = Outcome::Kind;
    const QStringList lines = FilterStatements::memoLines(memoText);
    Outcome outcome;
    std::optional<StatementWatch> watch;
    const Watching watching(watch_);
    try {
        if (connection_.reopenIfReplaced())
            outcome.notice = UserMessages::replaced(connection_.dataSource());
        // One budget and one Stop for the whole run, the check, the count and
        // the grid statement together, on the engine that is open now.
        watch.emplace(connection_.engine(), wait);
        watch_ = &*watch;
        // The filter shows records and changes nothing: a statement that could
        // change the database is refused before anything runs, and both
        // statements run with reading access only.
        QString refused;
        if (connection_.engine().couldChange(lines.join(QStringLiteral("\r\n")), refused))
            return {Kind::Refused, {}, Engine::readOnlyRefusal(refused), outcome.notice};
        side_.reload(countFor(lines), Engine::Access::ReadOnly);
        outcome.count = side_.fieldByName(kCountColumn);
    } catch (const EngineError& e) {
        return {Kind::CountFailed, {}, e.message(), outcome.notice};
    }
    try {
        grid_.reload(lines, Engine::Access::ReadOnly);
    } catch (const EngineError& e) {
        outcome.kind = Kind::GridFailed;
        outcome.message = e.message();
    }
    Q_ASSERT(grid_.readOnly());
    return outcome;
}

void FilterSession::runGridAgain(const StatementWatch::Wait& wait)
{
    std::optional<StatementWatch> watch;
    const Watching watching(watch_);
    watch.emplace(connection_.engine(), wait);
    watch_ = &*watch;
    grid_.execute();
    grid_.open();
}

void FilterSession::stop()
{
    if (watch_ != nullptr)
        watch_->stop();
}
