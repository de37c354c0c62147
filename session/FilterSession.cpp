#include "session/FilterSession.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "session/ReplacedFile.h"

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

// The user's sentence for one fault of a composed filter: the row, what
// keeps its lines from running and what to do about it.
QString sentenceFor(const FilterStatements::Fault& fault)
{
    using Kind = FilterStatements::Fault::Kind;
    const QString row = QString::number(fault.row);
    switch (fault.kind) {
    case Kind::ConnectorFirst:
        return QStringLiteral("Row %1: '%2' joins it to the condition before, but no row before it names a field; "
                              "fill in row 1 first, or move this condition to row 1.")
            .arg(row, fault.connector);
    case Kind::NotFromRowOne:
        return QStringLiteral("Row %1: the conditions must begin in row 1, which names no field; move this "
                              "condition to row 1.")
            .arg(row);
    case Kind::BracketUnopened:
        return QStringLiteral("Row %1: its group's bracket closes a group that was never opened, because row 1 "
                              "names no field; fill in row 1 first, or move this condition to row 1.")
            .arg(row);
    case Kind::NoConnector:
        return QStringLiteral("Row %1: nothing joins it to the condition before; choose And or Or in the connector "
                              "list before row %1.")
            .arg(row);
    case Kind::UnknownField:
        return QStringLiteral("Row %1: the table has no field '%2'; choose a field from the list.")
            .arg(row, fault.field);
    case Kind::NoComparison:
        return QStringLiteral("Row %1: %2 has no comparison; choose one, such as Equal, or empty the field.")
            .arg(row, fault.field);
    case Kind::ValueAfterNullTest: {
        // A text's value is quoted even when empty, so only the memo can lose it.
        const QString remove = !fault.quoted ? QStringLiteral("empty the value of row %1").arg(row)
            : fault.line.endsWith(QStringLiteral(" ''"))
            ? QStringLiteral("remove the quotes from the line %1 in the memo").arg(fault.line)
            : QStringLiteral("remove the value and its quotes from the line %1 in the memo").arg(fault.line);
        return QStringLiteral("Row %1: '%2' takes no value; %3, or choose another comparison.")
            .arg(row, fault.comparison, remove);
    }
    case Kind::PatternOnNumber:
        return QStringLiteral("Row %1: '%2' compares text, but %3 holds numbers, whose values go without quotes "
                              "(%4); choose another comparison, such as Equal.")
            .arg(row, fault.comparison, fault.field, fault.line);
    case Kind::EmptyNumber:
        return QStringLiteral("Row %1: %2 holds numbers, and the value is empty; type a number, or choose 'Is "
                              "null'.")
            .arg(row, fault.field);
    case Kind::SortNotFromRowOne:
        return QStringLiteral("Sort row %1: the sort must begin in sort row 1, which names no field; move this "
                              "sort to sort row 1.")
            .arg(row);
    }
    return {};
}

// What the user is told when rows of the composed filter cannot run.
QString incompleteMessage(const std::vector<FilterStatements::Fault>& faults)
{
    QStringList lines{QStringLiteral("Nothing was run: the statement in the memo cannot run as these rows are "
                                     "filled in.")};
    for (const FilterStatements::Fault& fault : faults)
        lines << sentenceFor(fault);
    lines << QStringLiteral("The grid still shows what it showed. Change those rows, press SQL SHOW and then "
                            "SQL EXECUTE again.");
    return lines.join(u'\n');
}

// What the user is told when SQL EXECUTE meets an empty memo.
const QString kEmptyMemo = QStringLiteral("The memo holds no statement, so nothing was run. Press SQL SHOW to "
                                          "compose the statement from the rows, then SQL EXECUTE.");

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
    faults_ = FilterStatements::faults(filter, fields_);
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
    // What the program knows cannot run is named before anything runs; the
    // grid keeps what it shows.
    if (memoText.trimmed().isEmpty())
        return {Kind::Empty, {}, kEmptyMemo, {}};
    if (lines == composed_ && !faults_.empty())
        return {Kind::Incomplete, {}, incompleteMessage(faults_), {}};
    Outcome outcome;
    std::optional<StatementWatch> watch;
    const Watching watching(watch_);
    try {
        outcome.notice = reopenReplacedFile(connection_);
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
        return {Kind::CountFailed, {}, UserMessages::of(e, connection_), outcome.notice};
    }
    try {
        grid_.reload(lines, Engine::Access::ReadOnly);
    } catch (const EngineError& e) {
        outcome.kind = Kind::GridFailed;
        outcome.message = UserMessages::of(e, connection_);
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
