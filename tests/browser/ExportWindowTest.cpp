// The browser's Export… and the copying of its rows, driven from the keyboard
// offscreen: the dialog's plain choice writes plain CSV and its forms give
// the name its extension, an existing file is replaced only when the user
// says so, Ctrl+C in the grid puts the chosen rows on the clipboard as a
// table (text and HTML) while Ctrl+C in the search box still copies its
// text, Ctrl+A chooses every row, and Ctrl+Shift+C copies one cell.

#include "browser/ExportDialog.h"
#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "session/ExportSession.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/DBGrid.h"
#include "toolkit/SpeedButton.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

class ExportWindowTest : public ProgramTestCase {
    Q_OBJECT

private:
    static TKampelorivandra_tab1TableF1* browser() { return Kampelorivandra_tab1TableF1; }

    static void fill(TempDatabase& db)
    {
        db.insert({QStringLiteral("oak table"), QStringLiteral("line one\nline two"), QStringLiteral("s1")});
        db.insert({QStringLiteral("=pine"), {}, QStringLiteral("s2")});
        db.insert({QStringLiteral("birch"), QString(), {}});
    }

    static void showBrowser()
    {
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
    }

    // Presses key on the control that has the focus, as the user does.
    static void press(const QString& key)
    {
        const QKeySequence keys(key, QKeySequence::PortableText);
        QTest::keyClick(QApplication::focusWidget(), keys[0].key(), keys[0].keyboardModifiers());
    }

    static QByteArray bytesOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The dialog's answer: the file named and, with plain, the plain form.
    static void answerDialog(ProgramFixture& program, const QString& path, bool plain, QString* workbookName = nullptr)
    {
        program.modal.push([=](QDialog* shown) {
            auto* dialog = qobject_cast<ExportDialog*>(shown);
            QVERIFY(dialog);
            dialog->EdtFile->setText(path);
            if (workbookName) {
                // Choosing a form gives the name that form's extension.
                dialog->RbWorkbook->click();
                *workbookName = dialog->EdtFile->text();
                dialog->RbSpreadsheet->click();
            }
            if (plain)
                dialog->RbPlain->click();
            dialog->BtnExport->click();
        });
    }

private slots:
    void thePlainChoiceWritesPlainCsv()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        QTemporaryDir out;
        const QString path = out.path() + QStringLiteral("/records.csv");
        QString workbookName;
        answerDialog(program, path, true, &workbookName);
        program.boxes.expect(MessageBoxes::Kind::Message, QStringLiteral("3 records written to records.csv."));
        browser()->DBGrid1->setFocus(Qt::OtherFocusReason);
        press(QStringLiteral("Ctrl+E"));
        QCOMPARE(program.modal.shown(), 1);
        QCOMPARE(workbookName, out.path() + QStringLiteral("/records.xlsx"));
        QCOMPARE(bytesOf(path),
                 QByteArray("Id,Steekweoorden,Aantek,Stamp\r\n"
                            "1,oak table,\"line one\nline two\",s1\r\n"
                            "2,=pine,,s2\r\n"
                            "3,birch,\"\",\r\n"));
        browser()->hide();
    }

    void anExistingFileIsReplacedOnlyWhenTheUserSaysSo_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Yes replaces it") << true;
        QTest::newRow("No keeps it") << false;
    }
    void anExistingFileIsReplacedOnlyWhenTheUserSaysSo()
    {
        QFETCH(bool, replace);
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        QTemporaryDir out;
        const QString path = out.path() + QStringLiteral("/there.csv");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mine");
        }
        answerDialog(program, path, false);
        program.boxes.expectQuestion(ExportSession::replaceQuestion(path), replace);
        if (replace)
            program.boxes.expect(MessageBoxes::Kind::Message, QStringLiteral("3 records written to there.csv."));
        QTest::mouseClick(browser()->SpdBtnExport, Qt::LeftButton);
        const QByteArray bytes = bytesOf(path);
        if (replace) {
            // For a spreadsheet: a byte-order mark, and the formula made harmless.
            QVERIFY2(bytes.startsWith("\xEF\xBB\xBFId"), bytes.constData());
            QVERIFY2(bytes.contains("\r\n2,'=pine,,s2\r\n") || bytes.contains("\r\n2;'=pine;;s2\r\n"),
                     bytes.constData());
        } else {
            QCOMPARE(bytes, QByteArray("mine"));
        }
        browser()->hide();
    }

    void copyingPutsTheChosenRowsOnTheClipboardAsATable()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        DBGrid* grid = browser()->DBGrid1;
        grid->setFocus(Qt::OtherFocusReason);
        grid->selectRow(0);
        press(QStringLiteral("Shift+Down"));
        press(QStringLiteral("Ctrl+C"));
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        QCOMPARE(copied->text(),
                 QStringLiteral("Id\tSteekweoorden\tAantek\tStamp\r\n"
                                "1\toak table\t\"line one\nline two\"\ts1\r\n"
                                "2\t'=pine\t\ts2\r\n"));
        QVERIFY2(copied->html().contains(QStringLiteral("<td>line one<br>line two</td>")), qPrintable(copied->html()));

        // Every row.
        press(QStringLiteral("Ctrl+A"));
        press(QStringLiteral("Ctrl+C"));
        QCOMPARE(QGuiApplication::clipboard()->text().count(QStringLiteral("\r\n")), 4);

        // One cell: the notes of record 1, whole though its column has no width.
        grid->setCurrentIndex(grid->model()->index(0, 2));
        press(QStringLiteral("Ctrl+Shift+C"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line one\nline two"));

        // The search box keeps Ctrl+C for its own text.
        browser()->EdtZoek->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(browser()->EdtZoek, QStringLiteral("oak"));
        browser()->EdtZoek->selectAll();
        press(QStringLiteral("Ctrl+C"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("oak"));
        browser()->hide();
    }

    // More rows than a clipboard takes well: the user is asked first, and No
    // offers Export… instead.
    void copyingVeryManyRowsAsksFirstAndOffersExport()
    {
        TempDatabase db;
        const int rows = ExportSession::kCopyWithoutAsking + 1;
        db.exec(TempDatabase::byKind(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) SELECT 'row ' || i FROM n")
                .arg(rows),
            QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) "
                           "SELECT 'row ' || i FROM generate_series(1, %1) AS i")
                .arg(rows)));
        ProgramFixture program(db);
        program.start();
        showBrowser();
        browser()->DBGrid1->setFocus(Qt::OtherFocusReason);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTRY_VERIFY_WITH_TIMEOUT(!KampelorivandraDatF1->Qry1->loading(), 60000); // every row in
        press(QStringLiteral("Ctrl+A"));

        program.boxes.expectQuestion(ExportSession::copyQuestion(rows), false);
        program.modal.push([](QDialog* shown) {
            QVERIFY(qobject_cast<ExportDialog*>(shown));
            shown->reject();
        });
        press(QStringLiteral("Ctrl+C"));
        QCOMPARE(program.modal.shown(), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

        program.boxes.expectQuestion(ExportSession::copyQuestion(rows), true);
        // The box and the dialog took the window's activation: the key goes to the grid itself.
        QTest::keyClick(browser()->DBGrid1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text().count(QStringLiteral("\r\n")), rows + 1);
        browser()->hide();
    }
};

QTEST_MAIN(ExportWindowTest)
#include "ExportWindowTest.moc"
