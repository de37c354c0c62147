// The export session without any window, on both engines: what the grid shows
// (every record, a search's matches, a filter's own columns) written into
// each form of file and read back with readers that are not ours, cell by
// cell against the database; stopping; a workbook that cannot hold a text;
// an existing file; and the rows copied as a table.

#include "session/ExportSession.h"
#include "data/Connection.h"
#include "data/DataSource.h"
#include "data/Query.h"
#include "data/engine/Engine.h"
#include "formats/Csv.h"
#include "session/BrowseSession.h"

#include "tests/formats/HostileRows.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TableReader.h"
#include "tests/support/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// Stands for a NULL cell, both in the database rows that stored returns and in the rows readBack
// builds, so an absent value is told apart from an empty text.
const QString kNull = QStringLiteral("<NULL>");

// Keeps absence as absence: a missing text becomes nullopt, which is stored as NULL, not as an
// empty string.
std::optional<QString> optionalText(const std::optional<std::string>& text)
{
    return text ? std::optional<QString>(QString::fromStdString(*text)) : std::nullopt;
}

// Every hostile row is stored, then the grid, the browse session, a data source over the grid's
// four columns and the export session are built on each other in that order.
class ExportRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const HostileRow& row : hostileRows())
            db.insert({optionalText(row.keywords), optionalText(row.notes), optionalText(row.stamp)});
        db.connect(con);
        grid.emplace(con);
        browse.emplace(*grid);
        rows.emplace(*grid, QStringList{"Id", "Steekweoorden", "Aantek", "Stamp"});
        session.emplace(*rows, *browse);
        // The load comes last, so every test starts with every record shown.
        browse->load();
    }

    QString file(const char* name) const { return out.path() + QLatin1Char('/') + QLatin1String(name); }
    // Hidden files are listed too, so a leftover temporary file from a write would show up in the
    // checks.
    QStringList filesOut() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden); }

    // The database's rows of sql, read on a connection of the test's own.
    std::vector<QStringList> stored(const QString& sql) { return db.rows(sql); }

    TempDatabase db;
    Connection con;
    std::optional<Query> grid;
    std::optional<BrowseSession> browse;
    std::optional<DataSource> rows; // the grid's, as the program makes it
    std::optional<ExportSession> session;
    // Declared last, so it is destroyed first and its folder is removed before the sessions and
    // database go.
    QTemporaryDir out;
};

// The same four columns in Id order, matching the order a plain load shows.
const QString kAll = QStringLiteral("SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1 ORDER BY Id");

// One form of file and how its cells read back for a stored text.
struct FormCase {
    const char* name;
    const char* file;
    // True writes cells as they are; false guards them for spreadsheets, and the CSV reader is
    // told to undo that guard.
    bool plain;
};

class ExportForms : public ExportRows, public ::testing::WithParamInterface<FormCase> {
protected:
    // The rows read back from the file written, each cell as the text it
    // stands for: a CSV reader's text, a workbook's number or text.
    std::vector<QStringList> readBack(const QString& path, QString* error)
    {
        const FormCase& c = GetParam();
        QJsonArray sheets;
        // The reader is chosen by the file's extension.
        if (QString::fromLatin1(c.file).endsWith(QLatin1String(".xlsx")))
            sheets = TableReader::workbook(path, error);
        else
            sheets = TableReader::csv(path, QLatin1Char(','), !c.plain, error);
        std::vector<QStringList> rows;
        for (const auto& sheet : sheets) {
            for (const auto& row : sheet.toObject()[QLatin1String("rows")].toArray()) {
                QStringList cells;
                for (const auto& cell : row.toArray())
                    cells << (cell.isNull()         ? kNull
                                  : cell.isDouble() ? QString::number(qint64(cell.toDouble()))
                                                    : cell.toString());
                rows.push_back(cells);
            }
        }
        return rows;
    }

    // What the file holds for a stored cell.
    QString expected(const QString& stored) const
    {
        const FormCase& c = GetParam();
        const bool workbook = QString::fromLatin1(c.file).endsWith(QLatin1String(".xlsx"));
        if (workbook)
            return stored.isEmpty() ? kNull : stored; // an empty text is an empty cell
        // In CSV a NULL is written as nothing and reads back as an empty text.
        if (stored == kNull)
            return QString();
        // The spreadsheet form is expected to hold each text as Csv::harmless makes it.
        return c.plain ? stored : QString::fromStdString(Csv::harmless(stored.toStdString()));
    }
};

TEST_P(ExportForms, EveryRecordShownIsWrittenAsStored)
{
    const QString path = file(GetParam().file);
    const ExportSession::Outcome outcome = session->exportTo(path, GetParam().plain, false);
    ASSERT_EQ(outcome.kind, ExportSession::Outcome::Kind::Written) << outcome.message.toStdString();
    // One written record for each hostile row, eleven in all.
    EXPECT_EQ(outcome.records, (long long)hostileRows().size());
    EXPECT_EQ(outcome.message, QStringLiteral("11 records written to %1.").arg(QLatin1String(GetParam().file)));

    QString error;
    const std::vector<QStringList> rows = readBack(path, &error);
    const std::vector<QStringList> records = stored(kAll);
    // One header row plus one row per record; on a mismatch the reader's error is shown.
    ASSERT_EQ(rows.size(), records.size() + 1) << error.toStdString();
    EXPECT_EQ(rows[0], (QStringList{"Id", "Steekweoorden", "Aantek", "Stamp"}));
    for (size_t i = 0; i < records.size(); ++i) {
        QStringList want;
        for (const QString& cell : records[i])
            want << expected(cell);
        // The Id is compared as its stored digits rather than through expected(), since readBack
        // already turns a workbook number into digits.
        want[0] = records[i][0]; // the Id, as its digits
        EXPECT_EQ(rows[i + 1], want) << "record " << records[i][0].toStdString();
    }
    // Only the exported file remains, with no temporary left beside it.
    EXPECT_EQ(filesOut(), QStringList{QLatin1String(GetParam().file)});
}

// The case names are already letters only, so they serve as test names unchanged.
INSTANTIATE_TEST_SUITE_P(Forms, ExportForms,
                         ::testing::Values(FormCase{"Spreadsheet", "shown.csv", false},
                                           FormCase{"Plain", "shown.csv", true},
                                           FormCase{"Workbook", "shown.xlsx", false}),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST_F(ExportRows, ASearchWritesOnlyItsMatches)
{
    browse->search(QStringLiteral("line"));
    const QString path = file("found.csv");
    const ExportSession::Outcome outcome = session->exportTo(path, true, false);
    ASSERT_EQ(outcome.kind, ExportSession::Outcome::Kind::Written) << outcome.message.toStdString();
    QString error;
    // Written plain, so it is read back without undoing any spreadsheet guard.
    const QJsonArray sheets = TableReader::csv(path, QLatin1Char(','), false, &error);
    ASSERT_EQ(sheets.size(), 1) << error.toStdString();
    QStringList ids;
    for (const auto& row : sheets[0].toObject()[QLatin1String("rows")].toArray())
        ids << row.toArray()[0].toString();
    // The notes with "line" and the keywords "trailing newline".
    EXPECT_EQ(ids, (QStringList{"Id", "1", "2", "11"}));
}

TEST_F(ExportRows, RowsAreWrittenInTheOrderTheGridShowsThem)
{
    browse->sortBy(QStringLiteral("Stamp"), false);
    // The second click on the title turns the Stamp sort to descending.
    browse->sortBy(QStringLiteral("Stamp"), false); // descending
    const QString path = file("sorted.csv");
    ASSERT_EQ(session->exportTo(path, true, false).kind, ExportSession::Outcome::Kind::Written);
    QString error;
    const QJsonArray sheets = TableReader::csv(path, QLatin1Char(','), false, &error);
    ASSERT_EQ(sheets.size(), 1) << error.toStdString();
    QStringList shown;
    // The order shown is read through rowAt, as the grid's view presents it.
    for (int place = 0; place < grid->recordCount(); ++place)
        shown << grid->snapshot()->text(browse->rowAt(place), 0);
    QStringList written;
    for (const auto& row : sheets[0].toObject()[QLatin1String("rows")].toArray())
        written << row.toArray()[0].toString();
    ASSERT_FALSE(written.isEmpty());
    written.removeFirst(); // the header
    EXPECT_EQ(written, shown);
    QStringList byId = shown;
    std::sort(byId.begin(), byId.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    // Guards against a trivial pass: if the sort had left the rows in Id order, matching the shown
    // order would prove nothing.
    EXPECT_NE(written, byId); // the sort moved them
}

TEST_F(ExportRows, AFiltersOwnColumnsAreWrittenUnderTheirNames)
{
    // The filter renames two columns and orders by Id descending. The file's header takes the
    // aliases and its rows follow the statement's order.
    grid->reload({QStringLiteral("SELECT Id, Aantek AS \"Note\", Stamp AS \"When\" FROM Kampelorivandra_tab1 "
                                 "WHERE Id IN (1, 9, 10) ORDER BY Id DESC")},
                 Engine::Access::ReadOnly);
    const QString path = file("filter.csv");
    ASSERT_EQ(session->exportTo(path, true, false).kind, ExportSession::Outcome::Kind::Written);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Id 10's empty texts are written as "" and Id 9's NULLs as nothing, so the two read back
    // differently. Lines end in CRLF, and the line break inside a note is kept within quotes. This
    // plain file starts with no byte-order mark.
    EXPECT_EQ(f.readAll(),
              QByteArray("Id,Note,When\r\n10,\"\",\"\"\r\n9,,\r\n1,\"line one\r\nline two\",20240101_120000\r\n"));
}

TEST_F(ExportRows, StoppingLeavesNoFile)
{
    Export::Progress progress;
    // A rows callback that returns false stops the export at its first report.
    progress.rows = [](long long, std::optional<long long>) { return false; };
    const ExportSession::Outcome outcome = session->exportTo(file("stopped.csv"), false, false, progress);
    EXPECT_EQ(outcome.kind, ExportSession::Outcome::Kind::Stopped);
    EXPECT_EQ(outcome.message, QStringLiteral("Export stopped; no file was written."));
    EXPECT_EQ(filesOut(), QStringList());
}

TEST_F(ExportRows, AWorkbookThatCannotHoldATextNamesTheRecordsAndWritesNothing)
{
    // The 40000-character keyword is longer than a single Excel cell can hold.
    const qint64 id = db.insert({QString(40000, QLatin1Char('a')), QStringLiteral("long"), {}});
    browse->load();
    const ExportSession::Outcome outcome = session->exportTo(file("book.xlsx"), false, false);
    EXPECT_EQ(outcome.kind, ExportSession::Outcome::Kind::Unfit);
    // The message names the record that does not fit by its Id and points to CSV instead.
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("(Id %1)").arg(id))) << outcome.message.toStdString();
    EXPECT_TRUE(outcome.message.contains(QStringLiteral("as CSV")));
    EXPECT_EQ(filesOut(), QStringList());
    // CSV holds it.
    EXPECT_EQ(session->exportTo(file("book.csv"), false, false).kind, ExportSession::Outcome::Kind::Written);
}

TEST_F(ExportRows, AnExistingFileIsKeptUnlessReplaced)
{
    {
        QFile f(file("there.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    // The third argument, false, does not replace an existing file, so the export is refused with
    // a reason in details.
    const ExportSession::Outcome refused = session->exportTo(file("there.csv"), false, false);
    EXPECT_EQ(refused.kind, ExportSession::Outcome::Kind::Failed);
    EXPECT_TRUE(refused.details.contains(QStringLiteral("exists already"))) << refused.details.toStdString();
    QFile f(file("there.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    f.close();
    // With replace set, the file is written over; the spreadsheet form starts with the UTF-8
    // byte-order mark, then the header.
    EXPECT_EQ(session->exportTo(file("there.csv"), false, true).kind, ExportSession::Outcome::Kind::Written);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBFId"));
}

TEST_F(ExportRows, ANameWithoutAKnownExtensionIsRefused)
{
    // A .txt name matches no known form, so the export is refused with unknownExtension's message
    // and nothing is written.
    const ExportSession::Outcome outcome = session->exportTo(file("records.txt"), false, false);
    EXPECT_EQ(outcome.kind, ExportSession::Outcome::Kind::Failed);
    EXPECT_EQ(outcome.message, ExportSession::unknownExtension(file("records.txt")));
    EXPECT_EQ(filesOut(), QStringList());
}

TEST_F(ExportRows, CopiedRowsAreATableOfTheChosenRowsWithTheirNotes)
{
    // The indexes are grid rows 0 and 4, Ids 1 and 5. Fields are separated by tabs and rows end in
    // CRLF. A cell holding a line break or a quote is quoted, with inner quotes doubled. Cells
    // starting with =, + or - get a leading apostrophe. The HTML form turns the line break into
    // <br>.
    const ExportSession::Copied copied = session->copyRows({0, 4});
    EXPECT_EQ(copied.text,
              QByteArray("Id\tSteekweoorden\tAantek\tStamp\r\n"
                         "1\tplain words\t\"line one\r\nline two\"\t20240101_120000\r\n"
                         "5\t\"'=HYPERLINK(\"\"http://x.example\"\",\"\"click\"\")\"\t'+1\t'-2\r\n"));
    EXPECT_TRUE(copied.html.contains("<td>line one<br>line two</td>")) << copied.html.toStdString();
}

TEST_F(ExportRows, ACellsTextIsCopiedWhole)
{
    // The whole note is returned, line break included.
    EXPECT_EQ(session->cellText(0, QStringLiteral("Aantek")), QStringLiteral("line one\r\nline two"));
    // A NULL cell, an unknown field and a row past the end all give an empty QString.
    EXPECT_EQ(session->cellText(8, QStringLiteral("Aantek")), QString()); // NULL
    EXPECT_EQ(session->cellText(0, QStringLiteral("NoSuchField")), QString());
    EXPECT_EQ(session->cellText(99, QStringLiteral("Aantek")), QString());
}

} // namespace
