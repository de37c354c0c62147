/*
 * Writes or copies what the grid shows, in the browser's order. exportTo reads the grid query to
 * its end, wraps the snapshot and the BrowseSession order in ShownRows, a TableSource handed to
 * Export::writeTable, and turns its FormatError or EngineError into an Outcome with a user
 * message. copyRows and cellText map the grid's places to rows through rowAt the same way, and
 * headerOf names columns after the data source's fields.
 */
#include "session/ExportSession.h"

#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "formats/Clipboard.h"
#include "formats/Csv.h"
#include "formats/FormatError.h"
#include "session/BrowseSession.h"
#include "store/Snapshot.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

QString number(long long n)
{
    // A fixed locale, so counts read "7,000" whatever the user's settings.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(n);
}

QString records(long long n)
{
    // records(1) gives "1 record", records(7000) "7,000 records".
    return n == 1 ? QStringLiteral("1 record") : number(n) + QStringLiteral(" records");
}

// A row of the snapshot as cells; the texts stay valid while no other row is read.
void cellsOf(const Snapshot& rows, int row, std::vector<TableCell>& cells)
{
    // The vector is reused row after row; only its size follows the column count.
    cells.resize(size_t(rows.columnCount()));
    for (int column = 0; column < rows.columnCount(); ++column) {
        const Snapshot::Kind kind = rows.kind(row, column);
        if (kind == Snapshot::Kind::Null)
            cells[size_t(column)] = {};
        else
            cells[size_t(column)]
                = {rows.utf8(row, column), kind == Snapshot::Kind::Integer || kind == Snapshot::Kind::Real};
    }
}

// The rows the grid shows, in its order.
class ShownRows : public TableSource {
public:
    // Serves the snapshot place by place; the order is read at each call, so it must not change
    // while a write runs.
    ShownRows(const Snapshot& rows, const BrowseSession& browse, std::vector<std::string> header)
        : rows_(rows)
        , browse_(browse)
        , header_(std::move(header))
    {
    }
    std::vector<std::string> columns() override { return header_; }
    std::optional<long long> rowCount() override { return rows_.rowCount(); }
    bool next(std::vector<TableCell>& cells) override
    {
        // Each place is served once; the call after the last returns false.
        if (place_ == rows_.rowCount())
            return false;
        // rowAt maps the place to the snapshot row, so the file follows the grid's sort.
        cellsOf(rows_, browse_.rowAt(place_++), cells);
        return true;
    }

private:
    const Snapshot& rows_;
    const BrowseSession& browse_;
    std::vector<std::string> header_;
    int place_ = 0;
};

} // namespace

// The field names are read once, here; the grid query is the one the data source holds.
ExportSession::ExportSession(DataSource& rows, BrowseSession& browse)
    : grid_(rows.dataSet())
    , fields_(rows.fieldNames())
    , browse_(browse)
{
}

// Example: a result column "id" with a field "Id" is written as "Id"; a column matching no field
// keeps its own name.
std::vector<std::string> ExportSession::headerOf(const Snapshot& rows) const
{
    std::vector<std::string> names;
    for (const QString& name : rows.columnNames()) {
        const auto field = std::find_if(fields_.begin(), fields_.end(), [&name](const QString& f) {
            return f.compare(name, Qt::CaseInsensitive) == 0;
        });
        names.push_back((field != fields_.end() ? *field : name).toStdString());
    }
    return names;
}

std::optional<Export::Form> ExportSession::formFor(const QString& path, bool plain)
{
    // encodeName turns the path into the file system's bytes before it reaches Export.
    return Export::formFor(QFile::encodeName(path).toStdString(), plain);
}

QString ExportSession::replaceQuestion(const QString& path)
{
    return QStringLiteral("%1 exists already. Replace it with the records shown?").arg(QFileInfo(path).fileName());
}

QString ExportSession::unknownExtension(const QString& path)
{
    return QStringLiteral("\u201c%1\u201d names no form of file the program writes. Name the file with .csv or "
                          ".xlsx at the end and export again.")
        .arg(QFileInfo(path).fileName());
}

QString ExportSession::copyQuestion(qsizetype rows)
{
    return QStringLiteral("%1 rows are chosen: more than most programs paste well. Copy them anyway? Choose No "
                          "to write them into a file with Export… instead.")
        .arg(number(rows));
}

ExportSession::Outcome ExportSession::exportTo(const QString& path, bool plain, bool replace,
                                               const Export::Progress& progress)
{
    const QString name = QFileInfo(path).fileName();
    // The extension is checked first, so an unknown one fails without reading any rows.
    const std::optional<Export::Form> form = formFor(path, plain);
    if (!form)
        return {Outcome::Kind::Failed, 0, unknownExtension(path), {}};
    try {
        // The whole result is read so the file holds every row; a failing read raises EngineError,
        // caught below.
        if (grid_.loading())
            grid_.finishLoading();
        // A closed grid query counts as no rows.
        const Snapshot* rows = grid_.active() ? grid_.shownRows() : nullptr;
        if (rows == nullptr)
            return {Outcome::Kind::Failed,
                    0,
                    QStringLiteral("The grid shows no records, so there is nothing to export. Show all records "
                                   "and export again."),
                    {}};
        ShownRows source(*rows, browse_, headerOf(*rows));
        Export::Options options;
        options.form = *form;
        options.replace = replace;
        // The CSV separator follows the user's locale, as spreadsheets there expect.
        options.separator = Csv::spreadsheetSeparator(QLocale());
        options.title = grid_.connection().databaseName().toStdString();
        const long long written = Export::writeTable(QFile::encodeName(path).toStdString(), options, source, progress);
        // Example: 7000 rows to list.csv give "7,000 records written to list.csv.".
        return {Outcome::Kind::Written, written, QStringLiteral("%1 written to %2.").arg(records(written), name), {}};
    } catch (const FormatError& e) {
        // Stopped and Unfit get their own outcomes; Target and any other kind fall through to
        // Failed.
        switch (e.kind()) {
        case FormatError::Kind::Stopped:
            return {Outcome::Kind::Stopped, 0, QStringLiteral("Export stopped; no file was written."), {}};
        case FormatError::Kind::Unfit: {
            QStringList ids;
            // The Ids of the offending records, joined as "4, 19", go into the question offering
            // CSV instead.
            for (const std::string& id : e.unfitRecords())
                ids << QString::fromStdString(id);
            return {Outcome::Kind::Unfit, 0,
                    QStringLiteral("Nothing was written: a workbook cell holds at most 32,767 characters and no NUL "
                                   "character, and these records hold such a text (Id %1). Export them as CSV, "
                                   "which holds every text as it is?")
                        .arg(ids.join(QStringLiteral(", "))),
                    QString::fromStdString(e.what())};
        }
        case FormatError::Kind::Target:
            break;
        }
        return {Outcome::Kind::Failed, 0,
                QStringLiteral("%1 could not be written, and nothing was left of it. Choose another folder or name "
                               "and export again.")
                    .arg(name),
                QString::fromStdString(e.what())};
    } catch (const EngineError& e) {
        // The engine's words go in details, apart from the message for the user.
        return {Outcome::Kind::Failed, 0,
                QStringLiteral("The records could not be read, so nothing was written. Reload and export again."),
                e.message()};
    }
}

ExportSession::Copied ExportSession::copyRows(const std::vector<int>& places) const
{
    // Unlike exportTo, the read is not finished first: only rows already read can be copied.
    const Snapshot* rows = grid_.active() ? grid_.shownRows() : nullptr;
    if (rows == nullptr)
        return {};
    ClipboardTable table(headerOf(*rows));
    std::vector<TableCell> cells;
    for (const int place : places) {
        const int row = browse_.rowAt(place);
        // Places whose row is out of range are skipped; the rest keep the order given, and a place
        // given twice is copied twice.
        if (row < 0 || row >= rows->rowCount())
            continue;
        cellsOf(*rows, row, cells);
        table.row(cells);
    }
    const std::string html = table.html();
    // Both forms are copied into byte arrays before the table goes out of scope.
    return {QByteArray(table.text().data(), qsizetype(table.text().size())),
            QByteArray(html.data(), qsizetype(html.size()))};
}

QString ExportSession::cellText(int place, const QString& field) const
{
    const Snapshot* rows = grid_.active() ? grid_.shownRows() : nullptr;
    const int row = browse_.rowAt(place);
    const int column = rows ? rows->columnIndex(field) : -1;
    // A missing column, a row out of range or a null value all give an empty text.
    if (column < 0 || row < 0 || row >= rows->rowCount() || rows->isNull(row, column))
        return {};
    return rows->text(row, column);
}
