/*
 * Drives the grid query for the browser: full load, search, show all, reload and going to an Id
 * all run statements on it, and its stateChanged and rowsAppended signals feed follow(), which
 * derives the Status and then keepOrder(). The sort order (order_ place to row, places_ row to
 * place) is valid only for the snapshot, generation and row count it was made for; rowAt and
 * placeOf fall back to the identity otherwise. The ordering_ flag stops follow() from re-sorting
 * while finishLoading() delivers rows for a sort that is already under way.
 */
#include "session/BrowseSession.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "session/RecordIds.h"
#include "session/ReplacedFile.h"
#include "statements/FullTable.h"
#include "statements/IdSteps.h"
#include "statements/SearchStatement.h"
#include "store/Snapshot.h"

#include <QLocale>
#include <QScopedValueRollback>

#include <algorithm>
#include <string_view>

namespace {

// Compared case-insensitively wherever a column is looked up by name, so a result naming it "ID"
// still counts.
const QString kId = QStringLiteral("Id");

// Only the exact single line of the full-table statement counts; any other statement, however
// close, is seen as a filter by follow().
bool isFullTable(const QStringList& lines)
{
    return lines.size() == 1 && lines.first() == Statements::kFullTable;
}

// A count as the status line writes it: digits grouped by commas.
QString number(int n)
{
    // A fixed locale, so grouping does not follow the user's settings: 7000 gives "7,000".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(n);
}

QString records(int n)
{
    // records(1) gives "1 record", records(0) "0 records", records(7000) "7,000 records".
    return n == 1 ? QStringLiteral("1 record") : number(n) + QStringLiteral(" records");
}

std::string_view bytesOf(const QByteArray& bytes)
{
    // A view without a copy: it is valid only while bytes lives and is not changed.
    return {bytes.constData(), size_t(bytes.size())};
}

// How a column's values are ordered: the Id by its number, the time stamp as
// it is written (yyyymmdd_hhmmss), every other as text in the user's language.
RowSorter::Compare compareOf(const QString& column)
{
    if (column.compare(kId, Qt::CaseInsensitive) == 0)
        return RowSorter::Compare::Number;
    if (column.compare(QStringLiteral("Stamp"), Qt::CaseInsensitive) == 0)
        return RowSorter::Compare::Bytes;
    return RowSorter::Compare::Collated;
}

} // namespace

// Example: Search with shown 2, total 7 and text "oak" gives "2 of 7 records, search: oak"; before
// any full load, total is empty and it gives "2 records, search: oak". All never shows the total.
QString BrowseSession::Status::text() const
{
    if (view == View::Nothing)
        return QStringLiteral("No records shown");
    if (view == View::All)
        return records(shown);
    const QString count = total ? QStringLiteral("%1 of %2").arg(number(shown), records(*total)) : records(shown);
    if (view == View::Search)
        return QStringLiteral("%1, search: %2").arg(count, searchText);
    return count + QStringLiteral(", filter");
}

BrowseSession::BrowseSession(Query& grid, QObject* parent)
    : QObject(parent)
    , grid_(grid)
{
    // Both signals lead to follow(), so each new statement and each batch of rows updates the
    // status and the order; the direct call covers a grid query that is already open.
    connect(&grid_, &Query::stateChanged, this, &BrowseSession::follow);
    connect(&grid_, &Query::rowsAppended, this, &BrowseSession::follow);
    follow();
}

void BrowseSession::reopenIfReplaced()
{
    // The grid never reads a file that another has replaced: the one there now is opened first.
    const QString replaced = reopenReplacedFile(grid_.connection());
    // An empty result means no other file had taken the database file's place.
    if (!replaced.isEmpty())
        emit notice(replaced);
}

void BrowseSession::load()
{
    reopenIfReplaced();
    // After this, a new result that is already sorted starts on the row at the first place, not on
    // row 0.
    grid_.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    standOnFirstPlace();
}

void BrowseSession::search(const QString& text)
{
    reopenIfReplaced();
    // Remembered so that follow() can tell this search's result from a filter by comparing the
    // grid's statement with it.
    searchLines_ = QStringList{SearchStatement::forText(text)};
    searchText_ = text;
    grid_.reloadInSteps(searchLines_.first(), SearchStatement::steps(text));
    standOnFirstPlace();
}

void BrowseSession::showAll()
{
    // The Id is taken before the reload replaces the rows; orLater is true because the full table
    // is in Id order, so the next higher Id is the nearest record.
    const std::optional<QByteArray> id = currentId();
    reopenIfReplaced();
    grid_.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    locate(id, true);
}

void BrowseSession::reload()
{
    // Nothing has been opened yet, so there is no statement to repeat: a full load instead.
    if (grid_.sqlLines().isEmpty()) {
        load();
        return;
    }
    const std::optional<QByteArray> id = currentId();
    reopenIfReplaced();
    // The statement as it stands, with its access: a filter's stays only reading.
    grid_.close();
    grid_.execute();
    grid_.open();
    // The next-later match makes sense only in Id order, so only the full table asks for it; any
    // other statement asks for the same Id.
    locate(id, isFullTable(grid_.sqlLines()));
}

BrowseSession::GoTo BrowseSession::goTo(const QString& idText)
{
    const QString typed = idText.trimmed();
    const QByteArray digits = typed.toUtf8();
    const bool allDigits
        = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Example: " 12 " trims to "12" and passes if RecordIds::wholeNumber accepts it; "1a" fails
    // the digit test; an empty text gives "No Id was typed.".
    if (!allDigits || !RecordIds::wholeNumber(bytesOf(digits))) {
        const QString what = typed.isEmpty() ? QStringLiteral("No Id was typed.")
                                             : QStringLiteral("\u201c%1\u201d is not an Id.").arg(typed);
        return {GoTo::Kind::NotAnId,
                what + QStringLiteral(" Type the number of a record, such as 12, and press Enter.")};
    }
    // The record may be among the rows still to come.
    grid_.finishLoading();
    if (const Snapshot* rows = grid_.active() ? grid_.snapshot() : nullptr) {
        const int idColumn = rows->columnIndex(kId);
        // A linear scan in the grid query's own row order; setRecNo takes that row, not the sorted
        // place.
        for (int row = 0; idColumn >= 0 && row < rows->rowCount(); ++row) {
            if (std::is_eq(RecordIds::compare(rows->utf8(row, idColumn), bytesOf(digits)))) {
                grid_.setRecNo(row);
                return {};
            }
        }
    }
    // With all records shown, the Id exists nowhere; under a search or filter it may only be
    // hidden, so the user is told to show all.
    if (status_.view == View::All)
        return {GoTo::Kind::NotShown,
                QStringLiteral("There is no record with Id %1. Check the number and go to it again.").arg(typed)};
    return {GoTo::Kind::NotShown,
            QStringLiteral("No record with Id %1 is among the records shown. Show all "
                           "records and go to it again, or check the number.")
                .arg(typed)};
}

std::optional<QByteArray> BrowseSession::currentId() const
{
    // recNo is a row of the grid query, so the Id is read there without going through the sort
    // order.
    const Snapshot* rows = grid_.active() ? grid_.shownRows() : nullptr;
    const int row = grid_.recNo();
    if (!rows || row < 0 || row >= rows->rowCount())
        return std::nullopt;
    const int idColumn = rows->columnIndex(kId);
    // A missing Id column or a null Id gives nullopt, and a later locate() then leaves the grid
    // where it is.
    if (idColumn < 0 || rows->isNull(row, idColumn))
        return std::nullopt;
    const std::string_view id = rows->utf8(row, idColumn);
    return QByteArray(id.data(), qsizetype(id.size()));
}

void BrowseSession::locate(const std::optional<QByteArray>& id, bool orLater)
{
    if (!id)
        return;
    // The -2 marker means the column is not yet looked up; the mutable lambda keeps the index
    // across rows, and -1 from columnIndex makes every row fail.
    int idColumn = -2; // found at the first row tested
    grid_.locate([target = *id, orLater, idColumn](const Snapshot& rows, int row) mutable {
        if (idColumn == -2)
            idColumn = rows.columnIndex(kId);
        if (idColumn < 0)
            return false;
        const std::strong_ordering order = RecordIds::compare(rows.utf8(row, idColumn), bytesOf(target));
        // Example with target 12: a row with Id 11 gives false, and one with 14 gives true with
        // orLater and false without it.
        return orLater ? std::is_gteq(order) : std::is_eq(order);
    });
}

QString BrowseSession::selection() const
{
    switch (status_.view) {
    case View::Nothing:
        return QStringLiteral("No records shown");
    case View::All:
        return QStringLiteral("All records");
    case View::Search:
        return QStringLiteral("Search: ") + status_.searchText;
    case View::Filter:
        break;
    }
    // The statement's lines are joined and their runs of blanks collapsed: "SELECT *" and "WHERE x
    // = 1" give "Filter: SELECT * WHERE x = 1".
    return QStringLiteral("Filter: ") + grid_.sqlLines().join(QLatin1Char(' ')).simplified();
}

const Snapshot* BrowseSession::shownRows()
{
    // Finishing the read emits rowsAppended, so follow() sorts the whole result before it is
    // returned.
    if (grid_.loading())
        grid_.finishLoading();
    return grid_.shownRows();
}

QString BrowseSession::databaseName() const
{
    return grid_.connection().databaseName();
}

void BrowseSession::follow()
{
    // While the grid query is closed, the status keeps its last value.
    if (!grid_.active())
        return;
    Status now;
    now.shown = grid_.shownRows()->rowCount();
    // The total carries over from the last full load; only a full-table result sets it, to its own
    // count, so a later search can show "2 of 7".
    now.total = status_.total;
    if (isFullTable(grid_.sqlLines())) {
        now.view = View::All;
        now.total = now.shown;
    } else if (!searchLines_.isEmpty() && grid_.sqlLines() == searchLines_) {
        now.view = View::Search;
        now.searchText = searchText_;
    } else {
        now.view = View::Filter;
    }
    // statusChanged fires only on a real change, but the order is checked on every call, since new
    // rows can stale it without a new status.
    if (now != status_) {
        status_ = now;
        emit statusChanged();
    }
    keepOrder();
}

void BrowseSession::sortBy(const QString& column, bool adding)
{
    const auto found = std::find_if(keys_.begin(), keys_.end(), [&column](const SortKey& key) {
        return key.column.compare(column, Qt::CaseInsensitive) == 0;
    });
    // Example: keys [A] and a click on A without adding make A descending, and another click
    // leaves no keys; keys [A, B] and a click on B without adding give [B] ascending. With adding,
    // a new column beyond RowSorter::kMaxKeys leaves the keys unchanged.
    if (!adding && (keys_.size() != 1 || found == keys_.end())) {
        keys_ = {SortKey{column, false}};
    } else if (found != keys_.end()) {
        // Ascending, descending, then no longer a key.
        if (found->descending)
            keys_.erase(found);
        else
            found->descending = true;
    } else if (keys_.size() < RowSorter::kMaxKeys) {
        keys_.push_back(SortKey{column, false});
    }
    if (grid_.active() && grid_.loading()) {
        // With ordering_ set, the follow() calls caused by the rows now read do not sort each
        // partial result; the rollback clears it even when finishLoading raises, and that error
        // reaches the caller.
        const QScopedValueRollback<bool> busy(ordering_, true);
        grid_.finishLoading();
    }
    applyOrder();
}

int BrowseSession::rowAt(int place) const
{
    // A place out of range, or an order made for other rows, maps to itself, so rows read after
    // the sort keep their own numbers.
    if (place < 0 || size_t(place) >= order_.size() || !ordered(grid_.shownRows()))
        return place;
    return int(order_[size_t(place)]);
}

int BrowseSession::placeOf(int row) const
{
    if (row < 0 || size_t(row) >= places_.size() || !ordered(grid_.shownRows()))
        return row;
    return int(places_[size_t(row)]);
}

bool BrowseSession::ordered(const Snapshot* rows) const
{
    // The pointer alone is not enough: the same snapshot can gain rows or change its generation,
    // and either makes the order stale.
    return rows && rows == orderedRows_ && rows->generation() == orderedGeneration_
        && rows->rowCount() == orderedCount_;
}

void BrowseSession::keepOrder()
{
    // ordering_ set means a sort, or the read before it, is already running higher up the call
    // stack.
    if (keys_.empty() || ordering_)
        return;
    if (ordered(grid_.shownRows()))
        return;
    if (grid_.active() && grid_.loading()) {
        // The order needs every row: the rest is read now.
        const QScopedValueRollback<bool> busy(ordering_, true);
        try {
            grid_.finishLoading();
        } catch (const EngineError& e) {
            // The grid query is closed and shows what it keeps; the user learns why.
            emit notice(e.message());
            return;
        }
    }
    applyOrder();
}

void BrowseSession::applyOrder()
{
    const Snapshot* rows = grid_.shownRows();
    std::vector<RowSorter::Key> keys;
    for (const SortKey& key : keys_) {
        const int column = rows ? rows->columnIndex(key.column) : -1;
        // The key stays in keys_, so it applies again once a statement brings the column back.
        if (column >= 0) // a filter's statement may leave the column out
            keys.push_back({column, compareOf(key.column), key.descending});
    }
    std::optional<std::vector<uint32_t>> order;
    if (rows && !keys.empty()) {
        const QScopedValueRollback<bool> busy(ordering_, true);
        // A watch lives for one sort only; its progress returning false makes the sorter give
        // nullopt.
        const std::unique_ptr<SortWatch> watch = makeWatch_ ? makeWatch_() : nullptr;
        RowSorter::Progress progress;
        if (watch)
            progress = [&watch](int percent) { return watch->progress(percent); };
        order = sorter_.order(*rows, keys, progress);
        if (!order)
            keys_.clear(); // stopped: the rows as read
    }
    // Emitted before the maps are cleared, so listeners can still read the old places.
    emit orderAboutToChange();
    order_.clear();
    places_.clear();
    if (order) {
        order_ = std::move(*order);
        places_.resize(order_.size());
        // Inverts the order: order_ [2, 0, 1] gives places_ [1, 2, 0].
        for (size_t place = 0; place < order_.size(); ++place)
            places_[order_[place]] = uint32_t(place);
    }
    // Stamped even with no order (no column found, or stopped), so keepOrder does not retry until
    // the rows change.
    orderedRows_ = rows;
    orderedGeneration_ = rows ? rows->generation() : 0;
    orderedCount_ = rows ? rows->rowCount() : -1;
    emit orderChanged();
}

void BrowseSession::standOnFirstPlace()
{
    // Stays put when the order is empty or made for other rows.
    if (!order_.empty() && grid_.active() && ordered(grid_.shownRows()))
        grid_.setRecNo(int(order_.front()));
}
