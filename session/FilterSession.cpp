#include "session/FilterSession.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"

namespace {

// The column in which the engine returns an unnamed COUNT(*).
const QString kCountColumn = QStringLiteral("Expr1000");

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

FilterSession::Outcome FilterSession::execute(const QString& memoText)
{
    using Kind = Outcome::Kind;
    const QStringList lines = FilterStatements::memoLines(memoText);
    Outcome outcome;
    try {
        if (connection_.reopenIfReplaced())
            outcome.notice = UserMessages::replaced(connection_.dataSource());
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
