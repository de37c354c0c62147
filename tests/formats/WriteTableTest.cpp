// A table written whole into each form of file, and read back with readers
// that are not ours, cell by cell; the file that appears only when whole,
// the existing one that is refused unless replaced, and the stop that leaves
// no file.

#include "formats/Csv.h"
#include "formats/Export.h"
#include "formats/FormatError.h"

#include "tests/formats/HostileRows.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TableReader.h"

#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Hidden files are included, so a leftover temporary file shows up in the comparisons.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// An unreadable file gives an empty array, so the comparison that follows fails rather than this
// helper.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// gtest builds a fresh fixture for each test, so every test gets its own empty folder and a source
// that starts at its first row.
class WriteTable : public ::testing::Test {
protected:
    std::string path(const char* name) const
    {
        return (dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }

    QTemporaryDir dir;
    HostileSource source;
};

// What a CSV reader reads for value: a missing value as an empty text.
QJsonValue csvCell(const std::optional<std::string>& value, bool harmless)
{
    if (!value)
        return QString();
    // With harmless set, the expected text is Csv::harmless applied to the stored value, which is
    // what the spreadsheet form must hold.
    return q(harmless ? Csv::harmless(*value) : *value);
}

TEST_F(WriteTable, PlainCsvReadsBackExactly)
{
    Export::Options options;
    options.form = Export::Form::PlainCsv;
    // writeTable returns the number of records it wrote, and that must equal the number of rows
    // the source holds.
    EXPECT_EQ(Export::writeTable(path("plain.csv"), options, source), (long long)hostileRows().size());

    QString error;
    const QJsonArray sheets = TableReader::csv(q(path("plain.csv")), QLatin1Char(','), false, &error);
    ASSERT_EQ(sheets.size(), 1) << error.toStdString();
    const QJsonArray rows = sheets[0].toObject()[QLatin1String("rows")].toArray();
    // One header row plus one row for each record.
    ASSERT_EQ(rows.size(), qsizetype(hostileRows().size() + 1));
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Id", "Steekweoorden", "Aantek", "Stamp"}));
    for (size_t i = 0; i < hostileRows().size(); ++i) {
        const HostileRow& r = hostileRows()[i];
        EXPECT_EQ(rows[qsizetype(i + 1)].toArray(),
                  (QJsonArray{QString::number(r.id), csvCell(r.keywords, false), csvCell(r.notes, false),
                              csvCell(r.stamp, false)}))
            << "record " << r.id;
    }
    // A reader takes ,, and ,"", alike: the bytes keep NULL and the empty text apart.
    const QByteArray bytes = bytesOf(q(path("plain.csv")));
    EXPECT_TRUE(bytes.startsWith("Id,Steekweoorden,Aantek,Stamp\r\n"));
    // Record 9 has its missing values written as nothing between the separators. Record 10 has its
    // empty texts written as two quotes. Each record ends with CRLF.
    EXPECT_TRUE(bytes.contains("\r\n9,,,\r\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\r\n10,\"\",\"\",\"\"\r\n")) << bytes.toStdString();
    // A quote inside a value is doubled, and the value is enclosed in quotes. Record 3's missing
    // stamp leaves the line ending right after the last separator.
    EXPECT_TRUE(bytes.contains("\r\n3,\"say \"\"hi\"\"\",\"\"\"quoted\"\" at the start\",\r\n"));
}

TEST_F(WriteTable, SpreadsheetCsvMakesFormulasHarmlessAndKeepsEverythingElse)
{
    // Both separators go through the same checks, each into its own file.
    for (const char separator : {',', ';'}) {
        Export::Options options;
        options.form = Export::Form::SpreadsheetCsv;
        options.separator = separator;
        const std::string file = path(separator == ',' ? "comma.csv" : "semicolon.csv");
        Export::writeTable(file, options, source);
        // The first pass used up source. Assigning a fresh HostileSource over it makes the second
        // pass start again at the first row.
        HostileSource again;
        source = again;

        QString error;
        const QJsonArray sheets = TableReader::csv(q(file), QLatin1Char(separator), true, &error);
        ASSERT_EQ(sheets.size(), 1) << error.toStdString();
        const QJsonArray rows = sheets[0].toObject()[QLatin1String("rows")].toArray();
        ASSERT_EQ(rows.size(), qsizetype(hostileRows().size() + 1));
        for (size_t i = 0; i < hostileRows().size(); ++i) {
            const HostileRow& r = hostileRows()[i];
            EXPECT_EQ(rows[qsizetype(i + 1)].toArray(),
                      (QJsonArray{QString::number(r.id), csvCell(r.keywords, true), csvCell(r.notes, true),
                                  csvCell(r.stamp, true)}))
                << "record " << r.id << " separator " << separator;
        }
        const QByteArray bytes = bytesOf(q(file));
        // The file opens with the three bytes shown and then the header. It carries no sep= line,
        // and its last record ends with CRLF.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                     "Id"))
            << "separator " << separator;
        EXPECT_FALSE(bytes.contains("sep="));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
    }
}

TEST_F(WriteTable, WorkbookHoldsEveryCellWithIdAsNumberUnderABoldFrozenHeader)
{
    Export::Options options;
    options.form = Export::Form::Workbook;
    Export::writeTable(path("book.xlsx"), options, source);

    QString error;
    const QJsonArray sheets = TableReader::workbook(q(path("book.xlsx")), &error);
    ASSERT_EQ(sheets.size(), 1) << error.toStdString();
    const QJsonObject sheet = sheets[0].toObject();
    // The freeze at A2 keeps the header row in view.
    EXPECT_EQ(sheet[QLatin1String("frozen")].toString(), QStringLiteral("A2"));
    EXPECT_TRUE(sheet[QLatin1String("boldHeader")].toBool());
    const QJsonArray rows = sheet[QLatin1String("rows")].toArray();
    ASSERT_EQ(rows.size(), qsizetype(hostileRows().size() + 1));
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Id", "Steekweoorden", "Aantek", "Stamp"}));
    // A missing value and an empty text are both an empty cell.
    const auto cell = [](const std::optional<std::string>& value) {
        // The reader reports an empty cell as a null QJsonValue.
        return value && !value->empty() ? QJsonValue(q(*value)) : QJsonValue();
    };
    for (size_t i = 0; i < hostileRows().size(); ++i) {
        const HostileRow& r = hostileRows()[i];
        EXPECT_EQ(rows[qsizetype(i + 1)].toArray(),
                  (QJsonArray{double(r.id), cell(r.keywords), cell(r.notes), cell(r.stamp)}))
            << "record " << r.id;
    }
}

TEST_F(WriteTable, ExistingFileIsRefusedAndLeftAsItIs)
{
    {
        QFile f(q(path("there.csv")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    // The Workbook form is tried on a .csv path as well. The refusal comes from the file existing,
    // whatever the form.
    for (const Export::Form form : {Export::Form::PlainCsv, Export::Form::Workbook}) {
        Export::Options options;
        options.form = form;
        try {
            Export::writeTable(path("there.csv"), options, source);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.kind(), FormatError::Kind::Target);
            EXPECT_NE(std::string(e.what()).find("exists already"), std::string::npos) << e.what();
        }
    }
    // The contents stay untouched, and no temporary file is left beside the existing one.
    EXPECT_EQ(bytesOf(q(path("there.csv"))), QByteArray("mine"));
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("there.csv")});
}

TEST_F(WriteTable, ReplaceTakesTheExistingFilesPlace)
{
    {
        QFile f(q(path("there.csv")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    Export::Options options;
    options.form = Export::Form::PlainCsv;
    // replace lifts the refusal shown in the test above.
    options.replace = true;
    Export::writeTable(path("there.csv"), options, source);
    EXPECT_TRUE(bytesOf(q(path("there.csv"))).startsWith("Id,Steekweoorden"));
    // The new file takes the old name, and no second file remains.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("there.csv")});
}

TEST_F(WriteTable, StopWhileRowsAreWrittenLeavesNoFile)
{
    for (const Export::Form form : {Export::Form::PlainCsv, Export::Form::Workbook}) {
        Export::Options options;
        options.form = form;
        // Each form gets a fresh source, because a pass reads every row.
        HostileSource fresh;
        int asked = 0;
        Export::Progress progress;
        // Returning false from rows asks the export to stop. Here it is asked exactly once, after
        // every record has been written, with written and total both equal to the number of rows.
        // Even that late stop must leave no file.
        progress.rows = [&](long long written, std::optional<long long> total) {
            ++asked;
            EXPECT_EQ(total, (long long)hostileRows().size());
            EXPECT_EQ(written, (long long)hostileRows().size());
            return false;
        };
        try {
            Export::writeTable(path("stopped.xlsx"), options, fresh, progress);
            ADD_FAILURE() << "no error";
        } catch (const FormatError& e) {
            EXPECT_EQ(e.kind(), FormatError::Kind::Stopped);
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(filesIn(dir.path()), QStringList());
    }
}

TEST_F(WriteTable, StopWhileTheWorkbookIsBuiltLeavesNoFileOnceTheBuildingEnds)
{
    Export::Options options;
    options.form = Export::Form::Workbook;
    Export::Progress progress;
    int asked = 0;
    // finishing is asked while the workbook is being built, and returning false stops the export.
    progress.finishing = [&] {
        ++asked;
        return false;
    };
    try {
        Export::writeTable(path("stopped.xlsx"), options, source, progress);
        ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.kind(), FormatError::Kind::Stopped);
    }
    EXPECT_EQ(asked, 1);
    // The building goes on on its own thread; its temporary file goes when it ends.
    for (int i = 0; i < 500 && !filesIn(dir.path()).isEmpty(); ++i)
        QThread::msleep(20);
    EXPECT_EQ(filesIn(dir.path()), QStringList());
}

TEST_F(WriteTable, WaitingForTheWorkbookAsksUntilItIsBuilt)
{
    Export::Options options;
    options.form = Export::Form::Workbook;
    Export::Progress progress;
    int asked = 0;
    // Returning true keeps waiting. It must be asked at least once, and the finished book must be
    // the only file left.
    progress.finishing = [&] {
        ++asked;
        return true;
    };
    Export::writeTable(path("book.xlsx"), options, source, progress);
    EXPECT_GE(asked, 1);
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("book.xlsx")});
}

// The path to judge, whether plain CSV is asked for, and the form expected, which is nullopt when
// none fits.
struct FormCase {
    const char* path;
    bool plain;
    std::optional<Export::Form> form;
};

class FormFor : public ::testing::TestWithParam<FormCase> { };

TEST_P(FormFor, IsChosenByTheExtension)
{
    EXPECT_EQ(Export::formFor(GetParam().path, GetParam().plain), GetParam().form);
}

// Extensions match in any case. plain turns .csv into PlainCsv and leaves .xlsx and .pdf with no
// form. "dir.x/a.xlsx" shows that a dot in a folder name isn't taken as the extension. "csv" has
// no dot and ".csv" starts with one, and both get no form.
INSTANTIATE_TEST_SUITE_P(Extensions, FormFor,
                         ::testing::Values(FormCase{"a.csv", false, Export::Form::SpreadsheetCsv},
                                           FormCase{"a.CSV", false, Export::Form::SpreadsheetCsv},
                                           FormCase{"a.csv", true, Export::Form::PlainCsv},
                                           FormCase{"dir.x/a.xlsx", false, Export::Form::Workbook},
                                           FormCase{"a.XLSX", false, Export::Form::Workbook},
                                           FormCase{"a.xlsx", true, std::nullopt},
                                           FormCase{"a.pdf", false, Export::Form::PrintedList},
                                           FormCase{"a.PDF", false, Export::Form::PrintedList},
                                           FormCase{"a.pdf", true, std::nullopt},
                                           FormCase{"a.txt", false, std::nullopt}, FormCase{"csv", false, std::nullopt},
                                           FormCase{".csv", false, std::nullopt}));

} // namespace
