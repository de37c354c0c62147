// The hidden document list: reading the list file into the list, and merging
// the record the editor was opened with into the merge table before the
// chosen document is opened.

#include "editor/DocumentList.h"
#include "data/Connection.h"
#include "data/FieldTable.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/SqliteLiterals.h"
#include "session/RecordSession.h"
#include "statements/RecordStatements.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/OpenRecorder.h"
#include "tests/support/TempDatabase.h"
#include "toolkit/Handlers.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

namespace {

// The list as the editor has it before the file is first read.
void setUpList(QComboBox& list)
{
    // Editable so that setEditText can show a text that is no item. Index -1 leaves no item
    // chosen, so currentText gives that edit text and not the single initial entry.
    list.setEditable(true);
    list.addItem(DocumentList::initialEntry());
    list.setCurrentIndex(-1);
    list.setEditText(DocumentList::initialText());
}

// Collects each item text in list order. The edit text is not an item, so it never shows up here;
// the tests check it separately through currentText.
QStringList entries(const QComboBox& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.itemText(i);
    return out;
}

// A field descriptor table as the browser fills it, with the old-value and
// new-value columns of rows 1 to 4 given.
FieldTable fieldsWith(const QStringList& oldValues, const QStringList& newValues = {})
{
    // fill() gives the table its rows as the browser has them, and rows 1 to 4 are Id,
    // Steekweoorden, Aantek and Stamp in that order. List position i goes to row i + 1, and an
    // empty newValues list leaves that column as fill() left it.
    FieldTable fields;
    fields.fill();
    for (int i = 0; i < oldValues.size(); ++i)
        fields.cell(i + 1, FieldTable::kOldValue) = oldValues.at(i);
    for (int i = 0; i < newValues.size(); ++i)
        fields.cell(i + 1, FieldTable::kNewValue) = newValues.at(i);
    return fields;
}

// Reads the merge table back with its columns in the order of field rows 1 to 4, so each row
// compares directly with an old-value list.
const QString kMergeRows = QStringLiteral("SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1_1");

} // namespace

class DocumentListTest : public QObject {
    Q_OBJECT

private:
    // A single folder serves the whole test object; init only removes the list file in it.
    QTemporaryDir dir_;
    QString listFile_;
    // The name DocumentList used before init replaced it. cleanup puts it back so that no test
    // leaves its temporary name behind.
    QString previousName_;

    void writeListFile(const QByteArray& contents)
    {
        // Truncate makes a second write in the same test replace the first contents instead of
        // writing over their start.
        QFile f(listFile_);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(contents), contents.size());
    }

private slots:
    void init()
    {
        listFile_ = dir_.filePath(QStringLiteral("Kampelorivandra_tab1Doclst.txt"));
        // Removing the file first means a test that writes nothing sees a missing list file.
        QFile::remove(listFile_);
        // setFileName returns the name it replaces, which is kept for cleanup and for
        // listFileNameIsFixed.
        previousName_ = DocumentList::setFileName(listFile_);
    }
    void cleanup() { DocumentList::setFileName(previousName_); }

    void listFileNameIsFixed()
    {
        // Since cleanup restores the name after each test, the name captured here is always the
        // built-in one.
        QCOMPARE(previousName_, QStringLiteral("g:\\Kampelorivandra\\Kampelorivandra_tab1Doclst.txt"));
    }

    void loadReadsTheListFile_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QStringList>("expected");
        // Every encoded row carries the same two names, with accented letters, a euro sign and an
        // equals sign, so any wrong decoding shows as a different entry.
        const QStringList docs{QStringLiteral("G:\\Brieven\\één=1_brief.docx"), QStringLiteral("C:\\€ Überblick.xlsx")};
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + docs.join(u'\n').toUtf8() << docs;
        QTest::newRow("UTF-8 without mark") << docs.join(QStringLiteral("\r\n")).toUtf8() << docs;
        // The UTF-16 rows are built by hand from the UTF-16 code units after the byte-order mark:
        // low byte first for little-endian, high byte first for big-endian. Each character here
        // fits in one unit.
        QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
        for (const QChar c : docs.join(QStringLiteral("\r\n"))) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        QTest::newRow("UTF-16 little-endian with mark") << le << docs;
        QTest::newRow("UTF-16 big-endian with mark") << be << docs;
        // Bytes that are not valid UTF-8 and carry no mark; the expected entries show them read
        // through a single-byte code page.
        QTest::newRow("8-bit code page") << QByteArray("C:\\caf\xE9\\\x80 notes.txt\r\nna\xEFve.doc")
                                         << QStringList{QStringLiteral("C:\\café\\€ notes.txt"),
                                                        QStringLiteral("naïve.doc")};
        // An empty file, or one holding only a mark, gives no entries at all, so the initial entry
        // is gone too.
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QStringList{};
        // LF, CR and CR LF each end a line, and a CR LF pair counts as one break, not two.
        QTest::newRow("LF, CR and CR LF breaks") << QByteArray("a\nb\rc\r\nd") << QStringList{"a", "b", "c", "d"};
        QTest::newRow("break after the last line adds none") << QByteArray("a\r\n") << QStringList{"a"};
        // Lines are kept as they are: empty and whitespace-only lines stay entries, and the
        // trailing space after b is not trimmed.
        QTest::newRow("empty and blank lines are entries")
            << QByteArray("a\r\n\r\n  \r\nb ") << QStringList{"a", "", "  ", "b "};
    }
    void loadReadsTheListFile()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QStringList, expected);
        writeListFile(contents);
        QComboBox list;
        setUpList(list);

        // load replaces every item, the initial entry included.
        DocumentList::load(list);

        QCOMPARE(entries(list), expected);
        // After loading, the edit text still shows the prompt instead of the first entry.
        QCOMPARE(list.currentText(), QStringLiteral("Availale documents"));
    }

    void eachLoadReadsTheFileAnew()
    {
        writeListFile("first.doc\r\n");
        QComboBox list;
        setUpList(list);
        DocumentList::load(list);
        // Choosing index 0 makes first.doc the current text before the second load.
        list.setCurrentIndex(0); // the user picks it
        writeListFile("first.doc\r\nsecond.doc\r\n");

        // The second load reads the rewritten file and does not keep the first file's contents.
        DocumentList::load(list);

        QCOMPARE(entries(list), (QStringList{"first.doc", "second.doc"}));
        // The chosen text survives the reload, because first.doc is still at index 0.
        QCOMPARE(list.currentText(), QStringLiteral("first.doc"));
    }

    void missingFileIsReportedAndTheListKept()
    {
        QComboBox list;
        setUpList(list);
        BoxRecorder boxes;
        // The one box expected is an error that names the list file; any other box, or none, shows
        // up in problems().
        boxes.expectErrorContaining(listFile_);

        Handlers::run([&] { DocumentList::load(list); });

        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
        // On failure the list keeps exactly what setUpList gave it: the initial entry and the
        // prompt text.
        QCOMPARE(entries(list), QStringList{QStringLiteral("Available records in tablename_documents_0x")});
        QCOMPARE(list.currentText(), QStringLiteral("Availale documents"));
    }

    void insertStatementQuotesEveryValue()
    {
        // A default StoredValue stands for an empty value. The integer 7 is quoted like the texts,
        // and the four values follow the column order Id, Steekweoorden, Aantek, Stamp.
        const std::vector<StoredValue> read{
            {Snapshot::Kind::Integer, "7"}, StoredValue::fromText("abc"), {}, StoredValue::fromText("20240102_030405")};
        QCOMPARE(RecordStatements::mergeInsertStatement(SqliteLiterals(), read),
                 QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 ( Id, Steekweoorden, Aantek, Stamp)"
                                " values('7','abc','','20240102_030405')"));
    }

    void mergeCopiesTheOldValuesAndOpens_data()
    {
        // The old-value column holds the record read from the grid when the
        // editor was opened; the new-value column what was captured since.
        QTest::addColumn<QStringList>("oldValues");
        QTest::addColumn<QStringList>("newValues");
        // After Mutate with nothing typed, the old values are the record as read.
        QTest::newRow("record opened with Mutate") << QStringList{"7", "abc", "", "20240102_030405"} << QStringList{};
        // Only the old values reach the merge table, whatever the new-value column holds.
        QTest::newRow("edited since, not stored") << QStringList{"7", "abc", "note", "20240102_030405"}
                                                  << QStringList{"7", "changed", "typed", "20250101_000000"};
        // After New, the old-value column still holds the record opened earlier, and that record
        // is what is merged.
        QTest::newRow("after New, the record opened earlier")
            << QStringList{"3", "earlier", "", "20230101_120000"} << QStringList{"", "new one", "", "20250101_000000"};
        // With no record opened since start, an all-empty record is merged.
        QTest::newRow("after New with none opened since start")
            << QStringList{"", "", "", ""} << QStringList{"", "new one", "", "20250101_000000"};
        // Apostrophes, a doubled space, double quotes and a CR LF must come back from the table
        // unchanged.
        QTest::newRow("quotes, line breaks and blanks kept")
            << QStringList{"12", "it's  ", "\"G:\\a b\\c.pdf\"\r\nsecond line", "x'y"} << QStringList{};
    }
    void mergeCopiesTheOldValuesAndOpens()
    {
        QFETCH(QStringList, oldValues);
        QFETCH(QStringList, newValues);
        TempDatabase db;
        // Two rows are already in the merge table, so the single row expected afterwards shows the
        // table is emptied before the insert.
        db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 VALUES (1, 'someone', 'else', 'merged'),"
                               " (2, 'before', 'us', 'x')"));
        Connection con;
        db.connect(con);
        Query grid(con);
        Query qry2(con);
        // grid and qry2 share one connection, and the session reads and writes through them.
        RecordSession session(grid, qry2);
        session.fields() = fieldsWith(oldValues, newValues);
        // Records each shell open request in calls, so the request can be checked field by field.
        OpenRecorder opener;

        DocumentList::mergeAndOpen(session, QStringLiteral("G:\\Brieven\\=1_brief.docx"));

        QCOMPARE(db.rows(kMergeRows), std::vector<QStringList>{oldValues});
        // The document is asked to open exactly once, and only after the merge.
        QCOMPARE(opener.calls.size(), size_t(1));
        const ShellOpen::Request& r = opener.calls.front().request;
        // The request is owned by the desktop window, has no verb, parameters or directory, and
        // uses show command 1.
        QCOMPARE(r.owner, ShellOpen::desktopWindow());
        QCOMPARE(r.verb, QString());
        QCOMPARE(r.file, QStringLiteral("G:\\Brieven\\=1_brief.docx"));
        QCOMPARE(r.parameters, QString());
        QCOMPARE(r.directory, QString());
        QCOMPARE(r.showCommand, 1);
    }

    void refusedInsertLeavesTheTableEmptyAndOpensNothing()
    {
        TempDatabase db;
        // A row that is already there, so the check can show whether the delete ran before the
        // failed insert.
        db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 VALUES (1, 'earlier', '', 'merged')"));
        Connection con;
        db.connect(con);
        Query grid(con);
        Query qry2(con);
        RecordSession session(grid, qry2);
        // Three values for four columns: the engine refuses the insert.
        session.fields() = fieldsWith({"7", "abc", "", "20240102_030405"});
        // Cell (0, 2) holds the number of field rows. With 3, the statement leaves the fourth
        // value out while the table keeps four columns.
        session.fields().cell(0, 2) = QStringLiteral("3");
        OpenRecorder opener;

        QVERIFY_THROWS_EXCEPTION(EngineError, DocumentList::mergeAndOpen(session, QStringLiteral("doc")));

        // The delete ran before the refused insert: the earlier row is gone and nothing replaces
        // it.
        QCOMPARE(db.rows(kMergeRows), std::vector<QStringList>{});
        QVERIFY(opener.calls.empty());
        // Neither the document is opened nor qry2 left active after the failure.
        QVERIFY(!qry2.active());
    }

    void refusedDeleteEndsTheMerge()
    {
        TempDatabase db;
        // Without the merge table, the first statement of the merge, the delete, already fails.
        db.exec(QStringLiteral("DROP TABLE Kampelorivandra_tab1_1"));
        Connection con;
        db.connect(con);
        Query grid(con);
        Query qry2(con);
        RecordSession session(grid, qry2);
        session.fields() = fieldsWith({"7", "abc", "", "s"});
        OpenRecorder opener;

        QVERIFY_THROWS_EXCEPTION(EngineError, DocumentList::mergeAndOpen(session, QStringLiteral("doc")));

        // qry2 holds only the delete, so no insert was tried after the failure.
        QCOMPARE(qry2.sqlLines(), QStringList{QStringLiteral("DELETE FROM Kampelorivandra_tab1_1")});
        QVERIFY(opener.calls.empty());
    }
};

QTEST_MAIN(DocumentListTest)
#include "DocumentListTest.moc"
