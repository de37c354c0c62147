// The printed list as PDF, read back with pdftotext: every record, every line
// of a note longer than a page, a word longer than its column, right-to-left
// text, empty and missing values, the heading and the column titles on every
// page and "page n of m" at each foot, on A4 and Letter either way round; one
// row held at a time however many there are; a preview's few pages; Stop and
// a file that cannot be written; the record sheet; and kampelo-makedb --export.

#include "formats/TablePrint.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "formats/FormatError.h"
#include "formats/PrintedRows.h"
#include "statements/FullTable.h"
#include "tests/formats/PdfText.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QDateTime kPrinted(QDate(2026, 12, 18), QTime(4, 5));

QString noteLine(int n)
{
    return QStringLiteral("note line %1 of the long note").arg(n, 3, 10, QLatin1Char('0'));
}

constexpr int kLongNoteLines = 150;

QString longNote()
{
    QStringList lines;
    for (int n = 1; n <= kLongNoteLines; ++n)
        lines << noteLine(n);
    return lines.join(QStringLiteral("\r\n"));
}

QString longWord()
{
    return QStringLiteral("Unbroken") + QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789").repeated(12)
        + QStringLiteral("End");
}

const QString kHebrew = QStringLiteral(u"שלום עולם");
const QString kArabic = QStringLiteral(u"مرحبا بالعالم");

// The fixture's records, as the database holds them.
void fill(TempDatabase& db)
{
    db.insert({QStringLiteral("plain record alpha"), QStringLiteral("first line\r\nsecond line"),
               QStringLiteral("20261218_101010")});
    db.insert({QStringLiteral("record with the long note"), longNote(), QStringLiteral("20261218_111111")});
    db.insert({QStringLiteral("record with one long word"), longWord(), {}});
    db.insert({kHebrew, kArabic, QStringLiteral("20261218_121212")});
    db.insert({QString(), {}, {}});
    db.insert({QStringLiteral("last record omega"), QString(), QStringLiteral("20261218_131313")});
}

// A table of rows many rows of three short cells, in memory.
ListedRows manyRows(int rows)
{
    std::vector<std::vector<std::optional<QString>>> cells;
    cells.reserve(size_t(rows));
    for (int r = 0; r < rows; ++r)
        cells.push_back({QString::number(r + 1), QStringLiteral("keywords of row %1").arg(r + 1),
                         QStringLiteral("a note\nof two lines")});
    return ListedRows({QStringLiteral("Id"), QStringLiteral("Steekweoorden"), QStringLiteral("Aantek")},
                      std::move(cells));
}

} // namespace

class TablePrintTest : public QObject {
    Q_OBJECT

private slots:
    // Every record and every line of every note is printed, the long note
    // continued over the pages it needs, whatever the paper; each page has
    // the heading, the column titles and its number of the pages in all.
    void everyRecordOnEveryPaper_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSizeF>("points");
        QTest::newRow("A4 portrait") << int(QPageSize::A4) << int(QPageLayout::Portrait) << QSizeF(595.28, 841.89);
        QTest::newRow("A4 landscape") << int(QPageSize::A4) << int(QPageLayout::Landscape) << QSizeF(841.89, 595.28);
        QTest::newRow("Letter portrait") << int(QPageSize::Letter) << int(QPageLayout::Portrait) << QSizeF(612, 792);
        QTest::newRow("Letter landscape") << int(QPageSize::Letter) << int(QPageLayout::Landscape) << QSizeF(792, 612);
    }
    void everyRecordOnEveryPaper()
    {
        QFETCH(int, paper);
        QFETCH(int, orientation);
        QFETCH(QSizeF, points);
        TempDatabase db;
        fill(db);
        Connection connection;
        db.connect(connection);
        Query query(connection);
        query.reload({Statements::kFullTable}, Engine::Access::ReadOnly);
        const SnapshotRows rows(*query.snapshot(), SnapshotRows::tableColumns());
        QCOMPARE(rows.rowCount(), 6);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        TablePrint print(rows, {connection.databaseName(), QStringLiteral("All records"), kPrinted});
        QCOMPARE(print.writePdf(pdf, QPageSize::PageSizeId(paper), QPageLayout::Orientation(orientation)),
                 TablePrint::Written::Done);

        const QSizeF size = PdfText::pageSize(pdf);
        QVERIFY2(qAbs(size.width() - points.width()) < 1 && qAbs(size.height() - points.height()) < 1,
                 qPrintable(PdfText::info(pdf, QStringLiteral("Page size"))));
        const int pages = PdfText::pages(pdf);
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages))); // the long note takes more than a page

        const QString all = PdfText::text(pdf);
        for (const char* keywords :
             {"plain record alpha", "record with the long note", "record with one long word", "last record omega"})
            QVERIFY2(all.contains(QLatin1String(keywords)), keywords);
        for (const char* line : {"first line", "second line", "20261218_101010", "20261218_131313"})
            QVERIFY2(all.contains(QLatin1String(line)), line);
        for (int n = 1; n <= kLongNoteLines; ++n)
            QVERIFY2(all.contains(noteLine(n)), qPrintable(noteLine(n)));
        QVERIFY2(PdfText::joined(all).contains(longWord()), "the long word, broken over lines");
        QVERIFY2(PdfText::asTyped(all).contains(kHebrew), "the Hebrew keywords");
        QVERIFY2(PdfText::asTyped(all).contains(kArabic), "the Arabic note");

        // The long note goes on from one page to the next, never cut.
        QVERIFY(PdfText::text(pdf, 1).contains(noteLine(1)));
        QVERIFY(!PdfText::text(pdf, 1).contains(noteLine(kLongNoteLines)));
        for (int page = 1; page <= pages; ++page) {
            const QString text = PdfText::text(pdf, page);
            QVERIFY2(text.contains(QStringLiteral("page %1 of %2").arg(page).arg(pages)), qPrintable(text));
            QVERIFY2(text.contains(QLatin1String("Kampelorivandra.mdb")), qPrintable(text));
            QVERIFY2(text.contains(QLatin1String("All records")), qPrintable(text));
            QVERIFY2(text.contains(QLatin1String("2026-12-18 04:05")), qPrintable(text));
            for (const char* title : {"Id", "Steekweoorden", "Aantek", "Stamp"})
                QVERIFY2(text.contains(QLatin1String(title)), title);
        }
        QVERIFY(PdfText::text(pdf, pages).contains(QLatin1String("last record omega")));
    }

    // Counting and drawing hold one row laid out at a time, however many
    // rows there are: the pages are never all held at once.
    void theLayoutHoldsOneRowAtATime()
    {
        const ListedRows rows = manyRows(6000);
        TablePrint print(rows, {QStringLiteral("big.mdb"), QStringLiteral("All records"), kPrinted});
        QBuffer out;
        QVERIFY(out.open(QIODevice::WriteOnly));
        QPdfWriter writer(&out);
        TablePrint::setPage(writer, QPageSize::A4, QPageLayout::Portrait);
        const std::optional<int> pages = print.countPages(writer);
        QVERIFY(pages);
        QVERIFY2(*pages > 100, qPrintable(QString::number(*pages)));
        QPainter painter(&writer);
        QVERIFY(print.draw(writer, painter, *pages));
        painter.end();
        QCOMPARE(print.peakRowsHeld(), 1);
    }

    // A preview's pages: only the first few are drawn, numbered of all.
    void aPreviewDrawsOnlyItsFirstPages()
    {
        const ListedRows rows = manyRows(2000);
        TablePrint print(rows, {QStringLiteral("big.mdb"), QStringLiteral("All records"), kPrinted});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("preview.pdf"));
        int total = 0;
        {
            QPdfWriter writer(pdf);
            TablePrint::setPage(writer, QPageSize::Letter, QPageLayout::Portrait);
            total = print.countPages(writer).value_or(0);
            QVERIFY(total > 3);
            QPainter painter(&writer);
            QVERIFY(print.draw(writer, painter, total, 3));
        }
        QCOMPARE(PdfText::pages(pdf), 3);
        QVERIFY(PdfText::text(pdf, 3).contains(QStringLiteral("page 3 of %1").arg(total)));
    }

    // Stop, in either pass, leaves no file, and a file that was there as it was.
    void stopLeavesNoFile_data()
    {
        QTest::addColumn<int>("pass");
        QTest::addColumn<bool>("existing");
        QTest::newRow("counting, new file") << int(TablePrint::Pass::Counting) << false;
        QTest::newRow("drawing, new file") << int(TablePrint::Pass::Drawing) << false;
        QTest::newRow("drawing, existing file") << int(TablePrint::Pass::Drawing) << true;
    }
    void stopLeavesNoFile()
    {
        QFETCH(int, pass);
        QFETCH(bool, existing);
        const ListedRows rows = manyRows(500);
        TablePrint print(rows, {QStringLiteral("big.mdb"), QStringLiteral("All records"), kPrinted});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        if (existing) {
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the list of last week");
        }
        int reports = 0;
        const TablePrint::Written written
            = print.writePdf(pdf, QPageSize::A4, QPageLayout::Portrait, [&](TablePrint::Pass p, int page, qint64) {
                  ++reports;
                  return !(int(p) == pass && page == 2);
              });
        QCOMPARE(written, TablePrint::Written::Stopped);
        QVERIFY(reports > 1);
        if (existing) {
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("the list of last week"));
        } else {
            QVERIFY(!QFile::exists(pdf));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), existing ? 1 : 0);
    }

    // A file in a folder that is not there is refused, naming it.
    void anUnwritableFileIsRefused()
    {
        const ListedRows rows = manyRows(3);
        TablePrint print(rows, {QStringLiteral("k.mdb"), QStringLiteral("All records"), kPrinted});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("no such folder/list.pdf"));
        try {
            print.writePdf(pdf, QPageSize::A4, QPageLayout::Portrait);
            QFAIL("written");
        } catch (const FormatError& e) {
            QCOMPARE(e.kind(), FormatError::Kind::Target);
            QVERIFY2(QString::fromStdString(e.what()).contains(pdf), e.what());
        }
    }

    // The record's sheet: every field and the whole note, continued over
    // the pages it needs with the titles on each.
    void theRecordSheetHoldsEveryField()
    {
        const ListedRows sheet({QStringLiteral("Field"), QStringLiteral("Value")},
                               {{QStringLiteral("Id"), QStringLiteral("42")},
                                {QStringLiteral("Steekweoorden"), QStringLiteral("sheet keywords")},
                                {QStringLiteral("Aantek"), longNote()},
                                {QStringLiteral("Stamp"), QStringLiteral("20261218_141414")}});
        TablePrint print(sheet, {QStringLiteral("k.mdb"), QStringLiteral("Record 42"), kPrinted}, {0.2, 0.8});
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("record.pdf"));
        QCOMPARE(print.writePdf(pdf, QPageSize::A4, QPageLayout::Portrait), TablePrint::Written::Done);
        const int pages = PdfText::pages(pdf);
        QVERIFY(pages >= 2);
        const QString all = PdfText::text(pdf);
        for (const char* text : {"42", "sheet keywords", "20261218_141414", "Record 42", "Steekweoorden", "Stamp"})
            QVERIFY2(all.contains(QLatin1String(text)), text);
        for (int n = 1; n <= kLongNoteLines; ++n)
            QVERIFY2(all.contains(noteLine(n)), qPrintable(noteLine(n)));
        for (int page = 1; page <= pages; ++page) {
            const QString text = PdfText::text(pdf, page);
            QVERIFY(text.contains(QLatin1String("Field")) && text.contains(QLatin1String("Value")));
            QVERIFY(text.contains(QStringLiteral("page %1 of %2").arg(page).arg(pages)));
        }
    }

    // kampelo-makedb --export DATABASE OUT.pdf writes the whole table's
    // list; an existing OUT only with --replace; another extension is refused.
    void theToolWritesTheList()
    {
        TempDatabase db;
        fill(db);
        // The tool reads a file by its path and a server database by its connection string.
        const QString source = db.kind() == TempDatabase::Kind::Server
            ? TestServer::connectionString(db.serverDatabase())
            : db.filePath();
        const QString name = db.kind() == TempDatabase::Kind::Server ? QStringLiteral("the server database")
                                                                     : QStringLiteral("Kampelorivandra.mdb");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("weekly.pdf"));
        const auto tool = [](const QStringList& arguments, QString* err = nullptr) {
            QProcess p;
            p.start(QStringLiteral(KAMPELO_MAKEDB), arguments);
            if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
                return -1;
            if (err)
                *err = QString::fromUtf8(p.readAllStandardError());
            return p.exitCode();
        };
        QString err;
        QCOMPARE(tool({QStringLiteral("--export"), source, pdf}, &err), 0);
        const QString all = PdfText::text(pdf);
        for (const char* keywords : {"plain record alpha", "record with one long word", "last record omega"})
            QVERIFY2(all.contains(QLatin1String(keywords)), keywords);
        for (int n = 1; n <= kLongNoteLines; ++n)
            QVERIFY2(all.contains(noteLine(n)), qPrintable(noteLine(n)));
        const int pages = PdfText::pages(pdf);
        QVERIFY(PdfText::text(pdf, pages).contains(QStringLiteral("page %1 of %1").arg(pages)));
        QVERIFY2(all.contains(name), qPrintable(all.left(300)));

        // Again, without --replace: refused, the list left as it was.
        QFile::remove(pdf);
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("last week");
        old.close();
        QCOMPARE(tool({QStringLiteral("--export"), source, pdf}, &err), 1);
        QVERIFY2(err.contains(QLatin1String("exists already")), qPrintable(err));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("last week"));
        old.close();
        QCOMPARE(tool({QStringLiteral("--export"), QStringLiteral("--replace"), source, pdf}), 0);
        QVERIFY(PdfText::text(pdf).contains(QLatin1String("last record omega")));

        QCOMPARE(tool({QStringLiteral("--export"), source, dir.filePath(QStringLiteral("list.doc"))}, &err), 2);
        QVERIFY2(err.contains(QLatin1String("list.doc")), qPrintable(err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("list.doc"))));
    }
};

QTEST_MAIN(TablePrintTest)
#include "TablePrintTest.moc"
