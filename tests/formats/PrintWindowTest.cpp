// Print... in the browser and in the editor, driven offscreen on both
// engines: the preview shows at most its bounded number of pages and says
// how many there are in all; Save as PDF (through the replaceable file
// dialog) and Print (through the replaceable printer dialog, printing into a
// PDF file) give every page; the heading says what the grid shows; the
// paper and its orientation are the preview's choice; the editor prints its
// record as a sheet of every field.

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "tests/formats/PdfText.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/DBGrid.h"
#include "toolkit/FileDialogs.h"
#include "toolkit/PrintPreview.h"
#include "toolkit/SpeedButton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

TKampelorivandra_tab1TableF1* browser()
{
    return Kampelorivandra_tab1TableF1;
}

QString noteLine(int record, int n)
{
    return QStringLiteral("record %1 note line %2").arg(record).arg(n);
}

constexpr int kRecords = 30;
constexpr int kNoteLines = 70;

// Records enough for many more pages than a preview shows: each note a page
// or more.
void fill(TempDatabase& db)
{
    for (int r = 1; r <= kRecords; ++r) {
        QStringList lines;
        for (int n = 1; n <= kNoteLines; ++n)
            lines << noteLine(r, n);
        db.insert({QStringLiteral("%1 keywords %2").arg(r % 2 ? QStringLiteral("oak") : QStringLiteral("pine")).arg(r),
                   lines.join(QStringLiteral("\r\n")), QStringLiteral("20261218_0400%1").arg(r % 10)});
    }
}

PrintPreview* asPreview(QDialog* dialog)
{
    auto* preview = qobject_cast<PrintPreview*>(dialog);
    if (!preview)
        qWarning("the window shown is %s, not the print preview", qPrintable(dialog->objectName()));
    return preview;
}

// Makes the preview the active window again, as the desktop does once the
// box with Stop that stood over it is gone, so that its keys reach it.
void activate(PrintPreview* preview)
{
    preview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(preview));
}

// Saves as PDF from the preview into path, by its key, through the file
// dialog's stand-in.
void saveByKey(PrintPreview* preview, const QString& path)
{
    activate(preview);
    const FileDialogs::SaveChooser previous = FileDialogs::setSaveChooser(
        [path](QWidget*, const QString&, const QString&, const QString&) { return path; });
    QTest::keyClick(preview, Qt::Key_S, Qt::ControlModifier);
    FileDialogs::setSaveChooser(previous);
}

} // namespace

class PrintWindowTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    // Ctrl+P in the browser: the preview holds its bounded number of pages
    // and says how many there are; Save as PDF writes every one of them,
    // every record and every note line on them; Escape closes it.
    void thePreviewIsBoundedAndThePdfWhole()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
        QVERIFY(browser()->SpdBtnPrint->toolTip().contains(QLatin1String("Ctrl+P")));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
        int total = 0;
        int shown = -1;
        QString pagesLine;
        bool closed = false;
        program.modal.push([&](QDialog* dialog) {
            PrintPreview* preview = asPreview(dialog);
            if (!preview)
                return;
            total = preview->totalPages();
            shown = preview->Preview->pageCount();
            pagesLine = preview->LblPages->text();
            saveByKey(preview, pdf);
            activate(preview);
            QTest::keyClick(preview, Qt::Key_Escape);
            closed = !preview->isVisible();
        });
        QTest::keyClick(browser()->DBGrid1, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(program.modal.shown(), 1);
        QVERIFY2(total > PrintPreview::kPreviewPages, qPrintable(QString::number(total)));
        QCOMPARE(shown, PrintPreview::kPreviewPages);
        QVERIFY2(pagesLine.contains(QString::number(total)) && pagesLine.contains(QLatin1String("in all")),
                 qPrintable(pagesLine));
        QVERIFY(closed);

        QCOMPARE(PdfText::pages(pdf), total);
        const QString all = PdfText::text(pdf);
        for (int r = 1; r <= kRecords; ++r)
            for (int n = 1; n <= kNoteLines; ++n)
                QVERIFY2(all.contains(noteLine(r, n) + QLatin1Char('\n')), qPrintable(noteLine(r, n)));
        QVERIFY(all.contains(QLatin1String("All records")));
        QVERIFY(all.contains(QStringLiteral("page %1 of %1").arg(total)));
        browser()->hide();
    }

    // After a search the heading names it and the list holds its records only.
    void theHeadingSaysWhatTheGridShows()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
        browser()->EdtZoek->setText(QStringLiteral("oak"));
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("search.pdf"));
        program.modal.push([&](QDialog* dialog) {
            if (PrintPreview* preview = asPreview(dialog)) {
                saveByKey(preview, pdf);
                QTest::mouseClick(preview->SpdBtnClose, Qt::LeftButton);
            }
        });
        QTest::mouseClick(browser()->SpdBtnPrint, Qt::LeftButton);
        const QString all = PdfText::text(pdf);
        QVERIFY2(all.contains(QLatin1String("Search: oak")), qPrintable(all.left(500)));
        QVERIFY(all.contains(QLatin1String("oak keywords 1")));
        QVERIFY(all.contains(QLatin1String("oak keywords 29")));
        QVERIFY(!all.contains(QLatin1String("pine keywords")));
        browser()->hide();
    }

    // The list holds the rows in the order the grid shows them: sorted by
    // Id descending, the last record comes first.
    void theListIsInTheGridsOrder()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
        browser()->DBGrid1TitleClick(0, false); // Id ascending
        browser()->DBGrid1TitleClick(0, false); // Id descending
        QCOMPARE(ProgramFixture::gridRows().first(), QStringLiteral("%1|pine keywords %1").arg(kRecords));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("sorted.pdf"));
        program.modal.push([&](QDialog* dialog) {
            if (PrintPreview* preview = asPreview(dialog)) {
                saveByKey(preview, pdf);
                activate(preview);
                QTest::keyClick(preview, Qt::Key_Escape);
            }
        });
        QTest::mouseClick(browser()->SpdBtnPrint, Qt::LeftButton);
        const QString all = PdfText::text(pdf);
        const qsizetype last = all.indexOf(noteLine(kRecords, 1) + QLatin1Char('\n'));
        const qsizetype first = all.indexOf(noteLine(1, 1) + QLatin1Char('\n'));
        QVERIFY2(last >= 0 && first >= 0 && last < first, qPrintable(QStringLiteral("%1, %2").arg(last).arg(first)));
        browser()->hide();
    }

    // The paper and its orientation chosen in the preview count the pages
    // anew, and the PDF has that paper; Print sends every page to the
    // printer chosen in the printer's dialog.
    void thePaperChosenAndThePrinter()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("letter.pdf"));
        const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
        int portrait = 0;
        int landscape = 0;
        program.modal.push([&](QDialog* dialog) {
            PrintPreview* preview = asPreview(dialog);
            if (!preview)
                return;
            preview->CmbPaper->setCurrentIndex(preview->CmbPaper->findText(QStringLiteral("Letter")));
            portrait = preview->totalPages();
            preview->CmbOrientation->setCurrentIndex(preview->CmbOrientation->findText(QStringLiteral("Landscape")));
            landscape = preview->totalPages();
            saveByKey(preview, pdf);
            const FileDialogs::PrinterChooser previous
                = FileDialogs::setPrinterChooser([&printed](QWidget*, QPrinter& printer) {
                      printer.setOutputFormat(QPrinter::PdfFormat);
                      printer.setOutputFileName(printed);
                      return true;
                  });
            activate(preview);
            QTest::keyClick(preview, Qt::Key_P, Qt::ControlModifier);
            FileDialogs::setPrinterChooser(previous);
            activate(preview);
            QTest::keyClick(preview, Qt::Key_Escape);
        });
        QTest::mouseClick(browser()->SpdBtnPrint, Qt::LeftButton);
        QVERIFY2(landscape > portrait, qPrintable(QStringLiteral("%1, %2").arg(portrait).arg(landscape)));
        const QSizeF size = PdfText::pageSize(pdf);
        QVERIFY2(qAbs(size.width() - 792) < 1 && qAbs(size.height() - 612) < 1,
                 qPrintable(PdfText::info(pdf, QStringLiteral("Page size"))));
        QCOMPARE(PdfText::pages(pdf), landscape);
        QCOMPARE(PdfText::pages(printed), landscape);
        QVERIFY(PdfText::text(printed).contains(noteLine(kRecords, kNoteLines)));
        browser()->hide();
    }

    // Ctrl+P in the editor: its record as a sheet of every field, the note
    // whole, as the fields show it.
    void theEditorPrintsItsRecord()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("record.pdf"));
        QString tip;
        program.modal.push([&](QDialog*) {
            TKampelorivandra_tab1RecordF1* editor = Kampelorivandra_tab1RecordF1;
            tip = editor->SpdBtnPrint->toolTip();
            editor->EdtSteekweoorden->setText(QStringLiteral("typed before printing"));
            program.modal.push([&](QDialog* dialog) {
                if (PrintPreview* preview = asPreview(dialog)) {
                    saveByKey(preview, pdf);
                    activate(preview);
                    QTest::keyClick(preview, Qt::Key_Escape);
                }
            });
            QTest::keyClick(editor->EdtSteekweoorden, Qt::Key_P, Qt::ControlModifier);
            // The typing undone, Cancel closes without asking.
            editor->EdtSteekweoorden->setText(QStringLiteral("pine keywords 2"));
            QTest::mouseClick(editor->BitBtnCancel, Qt::LeftButton);
        });
        browser()->DBGrid1->selectRow(1);
        QTest::mouseClick(browser()->SpdBtnMuteren, Qt::LeftButton);
        QVERIFY(tip.contains(QLatin1String("Ctrl+P")));
        const QString all = PdfText::text(pdf);
        for (const char* text : {"Record 2", "Field", "Value", "Steekweoorden", "typed before printing", "Aantek",
                                 "Stamp", "20261218_04002"})
            QVERIFY2(all.contains(QLatin1String(text)), text);
        for (int n = 1; n <= kNoteLines; ++n)
            QVERIFY2(all.contains(noteLine(2, n)), qPrintable(noteLine(2, n)));
        QVERIFY(!all.contains(noteLine(3, 1)));
        browser()->hide();
    }
};

QTEST_MAIN(PrintWindowTest)
#include "PrintWindowTest.moc"
