#include "session/BrowseSession.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/Snapshot.h"
#include "session/RecordIds.h"
#include "session/ReplacedFile.h"
#include "statements/FullTable.h"
#include "statements/IdSteps.h"
#include "statements/SearchStatement.h"

#include <QLocale>

#include <algorithm>
#include <string_view>

namespace {

const QString kId = QStringLiteral("Id");

bool isFullTable(const QStringList& lines)
{
    return lines.size() == 1 && lines.first() == Statements::kFullTable;
}

// A count as the status line writes it: digits grouped by commas.
QString number(int n)
{
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(n);
}

QString records(int n)
{
    return n == 1 ? QStringLiteral("1 record") : number(n) + QStringLiteral(" records");
}

std::string_view bytesOf(const QByteArray& bytes)
{
    return {bytes.constData(), size_t(bytes.size())};
}

} // namespace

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
    connect(&grid_, &Query::stateChanged, this, &BrowseSession::follow);
    connect(&grid_, &Query::rowsAppended, this, &BrowseSession::follow);
    follow();
}

void BrowseSession::reopenIfReplaced()
{
    // The grid never reads a file that another has replaced: the one there now is opened first.
    const QString replaced = reopenReplacedFile(grid_.connection());
    if (!replaced.isEmpty())
        emit notice(replaced);
}

void BrowseSession::load()
{
    reopenIfReplaced();
    grid_.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
}

void BrowseSession::search(const QString& text)
{
    reopenIfReplaced();
    searchLines_ = QStringList{SearchStatement::forText(text)};
    searchText_ = text;
    grid_.reloadInSteps(searchLines_.first(), SearchStatement::steps(text));
}

void BrowseSession::showAll()
{
    const std::optional<QByteArray> id = currentId();
    reopenIfReplaced();
    grid_.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    locate(id, true);
}

void BrowseSession::reload()
{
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
    locate(id, isFullTable(grid_.sqlLines()));
}

BrowseSession::GoTo BrowseSession::goTo(const QString& idText)
{
    const QString typed = idText.trimmed();
    const QByteArray digits = typed.toUtf8();
    const bool allDigits
        = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!allDigits || !RecordIds::wholeNumber(bytesOf(digits))) {
        const QString what = typed.isEmpty() ? QStringLiteral("No Id was typed.")
                                             : QStringLiteral("\u201c%1\u201d is not an Id.").arg(typed);
        return {GoTo::Kind::NotAnId,
                what + QStringLiteral(" Type the number of a record, such as 12, and press Enter.")};
    }
    if (const Snapshot* rows = grid_.active() ? grid_.snapshot() : nullptr) {
        const int idColumn = rows->columnIndex(kId);
        for (int row = 0; idColumn >= 0 && row < rows->rowCount(); ++row) {
            if (std::is_eq(RecordIds::compare(rows->utf8(row, idColumn), bytesOf(digits)))) {
                grid_.setRecNo(row);
                return {};
            }
        }
    }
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
    const Snapshot* rows = grid_.active() ? grid_.shownRows() : nullptr;
    const int row = grid_.recNo();
    if (!rows || row < 0 || row >= rows->rowCount())
        return std::nullopt;
    const int idColumn = rows->columnIndex(kId);
    if (idColumn < 0 || rows->isNull(row, idColumn))
        return std::nullopt;
    const std::string_view id = rows->utf8(row, idColumn);
    return QByteArray(id.data(), qsizetype(id.size()));
}

void BrowseSession::locate(const std::optional<QByteArray>& id, bool orLater)
{
    if (!id)
        return;
    int idColumn = -2; // found at the first row tested
    grid_.locate([target = *id, orLater, idColumn](const Snapshot& rows, int row) mutable {
        if (idColumn == -2)
            idColumn = rows.columnIndex(kId);
        if (idColumn < 0)
            return false;
        const std::strong_ordering order = RecordIds::compare(rows.utf8(row, idColumn), bytesOf(target));
        return orLater ? std::is_gteq(order) : std::is_eq(order);
    });
}

void BrowseSession::follow()
{
    if (!grid_.active())
        return;
    Status now;
    now.shown = grid_.shownRows()->rowCount();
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
    if (now == status_)
        return;
    status_ = now;
    emit statusChanged();
}
