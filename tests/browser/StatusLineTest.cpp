// The browser's status line and the keys that bring it back to every record,
// reload it and go to a record by its Id, driven from the keyboard offscreen:
// the line says what the grid shows and assistive tools read it, Escape and
// the Show all button show every record again, F5 reads the database again
// on the same record, and Ctrl+L asks for an Id and puts the grid on it or
// says that no such record is shown.

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/DBGrid.h"
#include "toolkit/SpeedButton.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

class StatusLineTest : public ProgramTestCase {
    Q_OBJECT

private:
    static TKampelorivandra_tab1TableF1* browser() { return Kampelorivandra_tab1TableF1; }

    static QString status() { return browser()->LblStatus->text(); }

    static QString currentId() { return KampelorivandraDatF1->Qry1->fieldByName(QStringLiteral("Id")); }

    static QString focusName()
    {
        const QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("(none)");
    }

    // Presses key on the control that has the focus, as the user does.
    static void press(const QString& key)
    {
        const QKeySequence keys(key, QKeySequence::PortableText);
        QTest::keyClick(QApplication::focusWidget(), keys[0].key(), keys[0].keyboardModifiers());
    }

    static void fill(TempDatabase& db)
    {
        for (const char* k : {"oak table", "pine", "oak leaf", "birch"})
            db.insert({QString::fromLatin1(k), {}, {}});
    }

    static void showBrowser()
    {
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
    }

private slots:
    // The line under the grid says how many records it shows, of how many,
    // and by what; assistive tools read the line's text as its name.
    void theLineSaysWhatTheGridShows()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        QCOMPARE(status(), QStringLiteral("4 records"));
        QVERIFY(browser()->LblStatus->geometry().top() >= browser()->DBGrid1->geometry().bottom());
        QVERIFY(browser()->LblStatus->isVisible());

        browser()->EdtZoek->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(browser()->EdtZoek, QStringLiteral("oak"));
        press(QStringLiteral("Return"));
        QCOMPARE(status(), QStringLiteral("2 of 4 records, search: oak"));
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(browser()->LblStatus);
        QVERIFY(line);
        QCOMPARE(line->text(QAccessible::Name), QStringLiteral("2 of 4 records, search: oak"));

        // A statement of the filter's on the grid.
        KampelorivandraDatF1->Qry1->reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id > 1")},
                                           Engine::Access::ReadOnly);
        QCOMPARE(status(), QStringLiteral("3 of 4 records, filter"));
        browser()->hide();
    }

    // Escape anywhere in the window, and the Show all button, show every
    // record again on the record that was current, with the search box empty.
    void showAllByKeyAndButton_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("button");
        QTest::newRow("Escape in the search box") << "EdtZoek" << false;
        QTest::newRow("Escape in the grid") << "DBGrid1" << false;
        QTest::newRow("the Show all button") << "EdtZoek" << true;
    }
    void showAllByKeyAndButton()
    {
        QFETCH(QString, focus);
        QFETCH(bool, button);
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        browser()->EdtZoek->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(browser()->EdtZoek, QStringLiteral("oak"));
        press(QStringLiteral("Return"));
        browser()->DBGrid1->selectRow(1); // record 3
        QCOMPARE(currentId(), QStringLiteral("3"));
        browser()->findChild<QWidget*>(focus)->setFocus(Qt::OtherFocusReason);
        if (button)
            QTest::mouseClick(browser()->SpdBtnAlles, Qt::LeftButton);
        else
            press(QStringLiteral("Esc"));
        QCOMPARE(status(), QStringLiteral("4 records"));
        QCOMPARE(ProgramFixture::gridRows(), (QStringList{"1|oak table", "2|pine", "3|oak leaf", "4|birch"}));
        QCOMPARE(currentId(), QStringLiteral("3"));
        QCOMPARE(browser()->DBGrid1->currentIndex().row(), 2);
        QCOMPARE(browser()->EdtZoek->text(), QString());
        QCOMPARE(focusName(), focus);
        QCOMPARE(browser()->SpdBtnAlles->toolTip(), QStringLiteral("Show all records (Esc)"));
        browser()->hide();
    }

    // F5 reads the database again: another copy's new record and change
    // appear, and the grid stays on its record.
    void f5ReloadsOnTheSameRecord()
    {
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        browser()->DBGrid1->setFocus(Qt::OtherFocusReason);
        browser()->DBGrid1->selectRow(2);
        db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 1"));
        db.insert({QStringLiteral("ash"), {}, {}});
        press(QStringLiteral("F5"));
        QCOMPARE(ProgramFixture::gridRows(), (QStringList{"2|pine", "3|oak leaf", "4|birch", "5|ash"}));
        QCOMPARE(currentId(), QStringLiteral("3"));
        QCOMPARE(browser()->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(status(), QStringLiteral("4 records"));
        QCOMPARE(browser()->SpdBtnHerladen->toolTip(), QStringLiteral("Reload from the database (F5)"));
        browser()->hide();
    }

    // Ctrl+L asks for an Id beside the Go to Id button; Enter puts the grid
    // on the record and the focus in the grid, or says that no such record is
    // shown and leaves the Id selected to be typed over.
    void ctrlLGoesToARecordById_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("focus");
        QTest::newRow("shown") << "3" << QString() << "3"
                               << "DBGrid1";
        QTest::newRow("not shown") << "2"
                                   << "No record with Id 2 is among the records shown. Show all records and go to it "
                                      "again, or check the number."
                                   << "1"
                                   << "EdtGaNaar";
        QTest::newRow("not an Id") << "x"
                                   << "\u201cx\u201d is not an Id. Type the number of a record, such as 12, and press "
                                      "Enter."
                                   << "1"
                                   << "EdtGaNaar";
    }
    void ctrlLGoesToARecordById()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, id);
        QFETCH(QString, focus);
        TempDatabase db;
        fill(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        browser()->EdtZoek->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(browser()->EdtZoek, QStringLiteral("oak"));
        press(QStringLiteral("Return"));
        QCOMPARE(currentId(), QStringLiteral("1"));
        if (!message.isEmpty())
            program.boxes.expect(MessageBoxes::Kind::Message, message);
        press(QStringLiteral("Ctrl+L"));
        QCOMPARE(focusName(), QStringLiteral("EdtGaNaar"));
        QTest::keyClicks(browser()->EdtGaNaar, typed);
        press(QStringLiteral("Return"));
        QCOMPARE(currentId(), id);
        QCOMPARE(focusName(), focus);
        if (!message.isEmpty())
            QCOMPARE(browser()->EdtGaNaar->selectedText(), typed);
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(browser()->SpdBtnGaNaar->toolTip(), QStringLiteral("Go to the record of an Id (Ctrl+L)"));
        browser()->hide();
    }
};

QTEST_MAIN(StatusLineTest)
#include "StatusLineTest.moc"
