// The deleted records from the browser, by the keyboard alone: their key
// opens the list (Id, keywords, when, who), the arrows move in it, the
// search box finds among them, Restore's key puts one back under its own Id
// with the grid on it, an Id that another record has now is offered a new
// one and the user told which, Escape closes; and without a change log the
// key says there is none.

#include "browser/DeletedRecordsWindow.h"
#include "data/UserMessages.h"
#include "tests/editor/EditorDriving.h"
#include "tests/support/HistoryLog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace EditorDriving;

namespace {

// Presses the chord of keys on the control that has the focus, as the user
// does; "=text" types text instead.
void key(const char* chord)
{
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, chord);
    if (chord[0] == '=') {
        QTest::keyClicks(focus, QString::fromUtf8(chord + 1));
        return;
    }
    const QKeySequence keys(QString::fromLatin1(chord), QKeySequence::PortableText);
    QTest::keyClick(focus, keys[0].key(), keys[0].keyboardModifiers());
}

// The list's rows as "Id|keywords|when|who".
QStringList deletedRows(DeletedRecordsF1* w)
{
    QStringList out;
    for (int i = 0; i < w->LstDeleted->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = w->LstDeleted->topLevelItem(i);
        out << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(u'|');
    }
    return out;
}

void showBrowser()
{
    browser()->show();
    QVERIFY(QTest::qWaitForWindowActive(browser()));
    browser()->DBGrid1->setFocus(Qt::OtherFocusReason);
}

} // namespace

class DeletedRecordsTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    // Opened by its key on the list, newest first; Down and Restore's key
    // put record 2 back and the grid stands on it; Escape closes.
    void aDeletedRecordIsRestoredByTheKeyboardAlone()
    {
        TempDatabase db;
        HistoryLog::deletedRecords(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        QStringList before;
        QString count;
        bool focusOnList = false;
        bool closed = false;
        program.modal.push([&](QDialog* d) {
            auto* w = qobject_cast<DeletedRecordsF1*>(d);
            QVERIFY(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            focusOnList = QApplication::focusWidget() == w->LstDeleted;
            before = deletedRows(w);
            count = w->LblCount->text();
            key("Down");
            key("Ctrl+Shift+R");
            key("Esc");
            closed = !w->isVisible();
        });
        key("Ctrl+Shift+D");
        EDITOR_VERIFY_SCRIPT(program);
        QVERIFY(focusOnList);
        QCOMPARE(before, (QStringList{"4|Oak tree|2026-12-08 10:00:00|carla", "2|pine|2026-12-05 10:00:00|bert"}));
        QCOMPARE(count, QStringLiteral("2 deleted records"));
        QVERIFY(closed);
        QCOMPARE(db.records(), (QStringList{"1|kept||s", "2|pine|n2|s2", "3|back|n3|s3"}));
        QCOMPARE(gridRows(), (QStringList{"1|kept", "2|pine", "3|back"}));
        QCOMPARE(currentGridId(), QStringLiteral("2"));
        browser()->hide();
    }

    // Tab goes to the search box; what Enter finds is listed, and the count
    // line says so; F3 searches as well.
    void theSearchBoxFindsAmongTheDeletedRecords()
    {
        TempDatabase db;
        HistoryLog::deletedRecords(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        QStringList byEnter;
        QString count;
        QStringList byF3;
        program.modal.push([&](QDialog* d) {
            auto* w = qobject_cast<DeletedRecordsF1*>(d);
            QVERIFY(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            key("Tab");
            QCOMPARE(QApplication::focusWidget(), w->EdtZoek);
            key("=OAK");
            key("Return");
            byEnter = deletedRows(w);
            count = w->LblCount->text();
            w->EdtZoek->setText(QStringLiteral("n2"));
            key("F3");
            byF3 = deletedRows(w);
            key("Esc");
        });
        press(browser()->SpdBtnVerwijderd);
        EDITOR_VERIFY_SCRIPT(program);
        QCOMPARE(byEnter, (QStringList{"4|Oak tree|2026-12-08 10:00:00|carla"}));
        QCOMPARE(count, QStringLiteral("1 deleted record, search: OAK"));
        QCOMPARE(byF3, (QStringList{"2|pine|2026-12-05 10:00:00|bert"}));
        browser()->hide();
    }

    // Another record has the Id now: the user is asked, and on Yes the
    // record comes back as a new one, the message naming its Id, the grid
    // on it; on No nothing is written and the record stays listed.
    void anIdTakenIsOfferedANewOne_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("restored as a new record") << true;
        QTest::newRow("left among the deleted") << false;
    }
    void anIdTakenIsOfferedANewOne()
    {
        QFETCH(bool, yes);
        TempDatabase db;
        HistoryLog::deletedRecords(db);
        ProgramFixture program(db);
        program.start();
        showBrowser();
        QStringList after;
        program.boxes.expectQuestion(UserMessages::restoreIdTaken(QStringLiteral("4")), yes);
        if (yes)
            program.boxes.expect(MessageBoxes::Kind::Message,
                                 UserMessages::restoredAsNew(QStringLiteral("4"), QStringLiteral("5")));
        program.modal.push([&](QDialog* d) {
            auto* w = qobject_cast<DeletedRecordsF1*>(d);
            QVERIFY(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            // Meanwhile another record took the Id.
            db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) VALUES "
                                   "(4, 'another', '', 'x')"));
            key("Ctrl+Shift+R");
            after = deletedRows(w);
            key("Esc");
        });
        key("Ctrl+Shift+D");
        EDITOR_VERIFY_SCRIPT(program);
        QStringList records{"1|kept||s", "3|back|n3|s3", "4|another||x"};
        if (yes)
            records << QStringLiteral("5|Oak tree|n4|s4");
        QCOMPARE(db.records(), records);
        // The record stays among the deleted under its own Id either way.
        QCOMPARE(after.size(), 2);
        if (yes)
            QCOMPARE(currentGridId(), QStringLiteral("5"));
        browser()->hide();
    }

    // Without a change log the key says there is none and opens nothing.
    void withoutAChangeLogTheKeySaysThereIsNone()
    {
        TempDatabase db;
        db.insert({QStringLiteral("a"), {}, {}});
        ProgramFixture program(db);
        program.start();
        showBrowser();
        program.boxes.expect(MessageBoxes::Kind::Message, UserMessages::noHistory());
        key("Ctrl+Shift+D");
        EDITOR_VERIFY_SCRIPT(program);
        QCOMPARE(program.modal.shown(), 0);
        browser()->hide();
    }
};

QTEST_MAIN(DeletedRecordsTest)
#include "DeletedRecordsTest.moc"
