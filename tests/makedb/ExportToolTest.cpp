// kampelo-makedb --export: every record of a file into each form, read back
// with readers that are not ours and compared with what the file holds; an
// existing file refused unless --replace; a name that names no form; each
// form copied back into a new database with --copy, a bad sheet making none.

#include "data/sqlite/SqliteHandles.h"
#include "formats/Csv.h"
#include "tests/formats/HostileRows.h"
#include "tests/makedb/ToolRun.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TableReader.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using ToolTests::ToolRun;

// Every run goes through ToolTests::run. The exit code, standard output and standard error in the
// returned ToolRun are what the tests check.
ToolRun tool(const QStringList& arguments)
{
    return ToolTests::run(arguments);
}

// nullopt becomes SQL NULL. A text is bound with its explicit size, so bytes after an embedded NUL
// are kept. SQLITE_TRANSIENT makes SQLite take its own copy, so the string need not outlive the
// call.
void bind(sqlite3_stmt* s, int at, const std::optional<std::string>& value)
{
    if (value)
        ASSERT_EQ(sqlite3_bind_text(s, at, value->data(), int(value->size()), SQLITE_TRANSIENT), SQLITE_OK);
    else
        ASSERT_EQ(sqlite3_bind_null(s, at), SQLITE_OK);
}

// The records of the file, as the table holds them: Id and three texts, nullopt for NULL.
std::vector<HostileRow> recordsOf(const QString& file)
{
    // The file is opened read-only, so reading the records back cannot change what a later
    // comparison sees. EXPECT rather than ASSERT is used because ASSERT only works in functions
    // returning void.
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const SqliteDb db(raw);
    sqlite3_stmt* rawStatement = nullptr;
    // ORDER BY Id lets the callers compare records by position.
    EXPECT_EQ(sqlite3_prepare_v2(db.get(),
                                 "SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1 ORDER BY Id", -1,
                                 &rawStatement, nullptr),
              SQLITE_OK);
    const SqliteStatement s(rawStatement);
    std::vector<HostileRow> rows;
    const auto text = [&](int column) -> std::optional<std::string> {
        // The type is checked first because sqlite3_column_text gives a null pointer for NULL, and
        // the column type tells NULL apart from the empty text.
        if (sqlite3_column_type(s.get(), column) == SQLITE_NULL)
            return std::nullopt;
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), column));
        // The length comes from sqlite3_column_bytes, called after sqlite3_column_text as SQLite
        // asks, so embedded NUL bytes survive.
        return std::string(bytes, size_t(sqlite3_column_bytes(s.get(), column)));
    };
    // Any result other than SQLITE_ROW ends the loop, whether the statement is done or has failed.
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(s.get(), 0), text(1), text(2), text(3)});
    return rows;
}

// Each test gets its own temporary directory with a new database in it, filled with the hostile
// rows.
class ExportTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tool given only a path creates the empty database that the rows then go into.
        ASSERT_EQ(tool({db}).exitCode, 0);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &raw), SQLITE_OK);
        const SqliteDb handle(raw);
        sqlite3_stmt* rawStatement = nullptr;
        // Id is left out of the INSERT, so the table numbers the rows itself, in hostileRows()
        // order.
        ASSERT_EQ(
            sqlite3_prepare_v2(handle.get(),
                               "INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) VALUES (?1, ?2, ?3)",
                               -1, &rawStatement, nullptr),
            SQLITE_OK);
        const SqliteStatement insert(rawStatement);
        for (const HostileRow& row : hostileRows()) {
            bind(insert.get(), 1, row.keywords);
            bind(insert.get(), 2, row.notes);
            bind(insert.get(), 3, row.stamp);
            ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
            // The reset lets the one prepared statement run again for the next row. Every
            // parameter is bound again each time, so no value is carried over.
            ASSERT_EQ(sqlite3_reset(insert.get()), SQLITE_OK);
        }
    }

    QString in(const char* name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }

    QTemporaryDir dir;
    // This initializer reads dir.path(), so dir must stay declared above db.
    const QString db = dir.path() + QStringLiteral("/k.mdb");
};

TEST_F(ExportTool, PlainCsvHoldsEveryRecordAsStored)
{
    // --plain picks the plain CSV form; the .csv ending alone does not.
    const ToolRun r = tool({QStringLiteral("--export"), db, in("all.csv"), QStringLiteral("--plain")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("11 records written"))) << r.out.toStdString();

    QString error;
    // The file is read back with an independent reader, as one sheet.
    const QJsonArray sheets = TableReader::csv(in("all.csv"), QLatin1Char(','), false, &error);
    ASSERT_EQ(sheets.size(), 1) << error.toStdString();
    const QJsonArray rows = sheets[0].toObject()[QLatin1String("rows")].toArray();
    const std::vector<HostileRow> records = recordsOf(db);
    ASSERT_EQ(records.size(), hostileRows().size());
    // One header row, then one row per record in Id order.
    ASSERT_EQ(rows.size(), qsizetype(records.size() + 1));
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Id", "Steekweoorden", "Aantek", "Stamp"}));
    // An independent CSV reader cannot tell NULL from the empty text, so both count as "" here,
    // and the byte checks below tell them apart.
    const auto cell = [](const std::optional<std::string>& v) { return QString::fromStdString(v.value_or("")); };
    for (size_t i = 0; i < records.size(); ++i) {
        const HostileRow& rec = records[i];
        EXPECT_EQ(rows[qsizetype(i + 1)].toArray(),
                  (QJsonArray{QString::number(rec.id), cell(rec.keywords), cell(rec.notes), cell(rec.stamp)}));
    }
    // NULL and the empty text stay apart in the bytes.
    QFile f(in("all.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // In the plain form, record 9 (all NULL) has bare empty fields while record 10 (all empty
    // texts) has quoted ones; lines end in CRLF.
    EXPECT_TRUE(bytes.contains("\r\n9,,,\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n10,\"\",\"\",\"\"\r\n"));
}

TEST_F(ExportTool, WorkbookHoldsEveryRecord)
{
    // The .xlsx ending alone chooses the workbook form.
    const ToolRun r = tool({QStringLiteral("--export"), db, in("all.xlsx")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString error;
    const QJsonArray sheets = TableReader::workbook(in("all.xlsx"), &error);
    ASSERT_EQ(sheets.size(), 1) << error.toStdString();
    const QJsonArray rows = sheets[0].toObject()[QLatin1String("rows")].toArray();
    const std::vector<HostileRow> records = recordsOf(db);
    ASSERT_EQ(rows.size(), qsizetype(records.size() + 1));
    // In a workbook, NULL and the empty text both come back as an empty cell, and the Id as a JSON
    // number, hence double(rec.id).
    const auto cell = [](const std::optional<std::string>& v) {
        return v && !v->empty() ? QJsonValue(QString::fromStdString(*v)) : QJsonValue();
    };
    for (size_t i = 0; i < records.size(); ++i) {
        const HostileRow& rec = records[i];
        EXPECT_EQ(rows[qsizetype(i + 1)].toArray(),
                  (QJsonArray{double(rec.id), cell(rec.keywords), cell(rec.notes), cell(rec.stamp)}));
    }
}

TEST_F(ExportTool, SpreadsheetCsvTakesTheLocalesSeparator)
{
    // The tool is started here with its own environment rather than through tool(), so that it
    // runs under a German locale.
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(KAMPELO_MAKEDB), {QStringLiteral("--export"), db, in("sheet.csv")});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile f(in("sheet.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Without --plain a .csv file gets the spreadsheet form: the UTF-8 byte order mark, then the
    // locale's ';' as separator.
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBFId;Steekweoorden;Aantek;Stamp\r\n1;plain words;"));
}

TEST_F(ExportTool, AnExistingFileIsRefusedUnlessReplaced)
{
    {
        QFile f(in("there.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    const ToolRun refused = tool({QStringLiteral("--export"), db, in("there.csv")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("exists already"))) << refused.err.toStdString();
    QFile f(in("there.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused run must leave the existing bytes exactly as written.
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    f.close();

    const ToolRun replaced = tool({QStringLiteral("--export"), QStringLiteral("--replace"), db, in("there.csv")});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBFId"));
    // QDir::Hidden is included so that a leftover hidden file from the replace would show up in
    // the listing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("k.mdb"), QStringLiteral("there.csv")}));
}

TEST_F(ExportTool, ANameThatNamesNoFormIsAUsageError)
{
    // Both lists are refused: .txt names no form, and --plain cannot apply to .xlsx.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--export"), db, in("out.txt")},
          QStringList{QStringLiteral("--export"), QStringLiteral("--plain"), db, in("out.xlsx")}}) {
        const ToolRun r = tool(arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("must end in"))) << r.err.toStdString();
    }
    // Only the database remains, so a usage error writes no output file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("k.mdb")});
}

TEST_F(ExportTool, ASourceThatIsNoDatabaseIsNamed)
{
    {
        QFile f(in("notes.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text is long enough for its first bytes to show that it is no database file.
        f.write("just some text, long enough to be judged by its first bytes");
    }
    const ToolRun r = tool({QStringLiteral("--export"), in("notes.txt"), in("out.csv")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("notes.txt is not one of the program's database files")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(in("out.csv")));
}

// A sheet the export wrote, copied back into a new database with --copy:
// the plain CSV gives the same records, Ids, NULL and empty texts; the
// spreadsheet CSV its texts as it holds them (made harmless, NULL as empty);
// the workbook the same records, NULL apart.
struct SheetBackCase {
    const char* name;
    const char* file;
    bool plain;
    bool nullKept;
    bool harmless;
};

// ExportTool supplies the database with its rows, and WithParamInterface supplies GetParam, so
// each form runs on the same fixture.
class SheetCopyBack : public ExportTool, public ::testing::WithParamInterface<SheetBackCase> { };

TEST_P(SheetCopyBack, GivesTheRecordsBack)
{
    const SheetBackCase& c = GetParam();
    QStringList exportArguments{QStringLiteral("--export"), db, in(c.file)};
    if (c.plain)
        exportArguments << QStringLiteral("--plain");
    ASSERT_EQ(tool(exportArguments).exitCode, 0);
    const ToolRun r = tool({QStringLiteral("--copy"), in(c.file), in("back.mdb")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The next Id, 12, is one past the highest Id, 11, so the copy keeps the source's Ids.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Kampelorivandra_tab1: 11 records copied, next Id 12")))
        << r.out.toStdString();
    // The expected records are the source's own, changed only as the form changes them.
    std::vector<HostileRow> expected = recordsOf(db);
    for (HostileRow& row : expected) {
        for (std::optional<std::string>* text : {&row.keywords, &row.notes, &row.stamp}) {
            // NULL becomes empty first, because Csv::harmless below dereferences the text; the
            // only case that sets harmless also clears nullKept.
            if (!c.nullKept && !*text)
                *text = "";
            if (c.harmless)
                *text = Csv::harmless(**text);
        }
    }
    const std::vector<HostileRow> back = recordsOf(in("back.mdb"));
    ASSERT_EQ(back.size(), expected.size());
    // Each field is compared on its own, with the Id in the message, so one bad cell names its
    // record.
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].id, expected[i].id);
        EXPECT_EQ(back[i].keywords, expected[i].keywords) << "Id " << back[i].id;
        EXPECT_EQ(back[i].notes, expected[i].notes) << "Id " << back[i].id;
        EXPECT_EQ(back[i].stamp, expected[i].stamp) << "Id " << back[i].id;
    }
}

// Each file name ending together with the plain flag selects the form under test.
INSTANTIATE_TEST_SUITE_P(Forms, SheetCopyBack,
                         ::testing::Values(SheetBackCase{"PlainCsv", "all.csv", true, true, false},
                                           SheetBackCase{"SpreadsheetCsv", "sheet.csv", false, false, true},
                                           SheetBackCase{"Workbook", "all.xlsx", false, false, false}),
                         [](const ::testing::TestParamInfo<SheetBackCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ExportTool, ASheetWithARowThatCannotBeStoredMakesNoDatabase)
{
    {
        QFile f(in("bad.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Id,Aantek\r\n1,one\r\n2,two\r\n1,again\r\n");
    }
    const ToolRun r = tool({QStringLiteral("--copy"), in("bad.csv"), in("new.mdb")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("bad.csv: line 4: its Id 1 is given already on line 2")))
        << r.err.toStdString();
    // Only the sheet and the fixture's database remain, so the failed copy leaves no new.mdb
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("bad.csv"), QStringLiteral("k.mdb")}));
}

} // namespace
