// The record's history from the editor, by the keyboard alone: the line of
// who made the current version, the History key opening the versions, the
// arrows moving between them with the fields beside the editor's and the
// differences marked, the version restored into the editor by its key and
// stored by Update, Escape closing the history, and what History says where
// the database keeps none.

#include "editor/HistoryWindow.h"
#include "data/UserMessages.h"
#include "tests/editor/EditorDriving.h"
#include "tests/support/HistoryLog.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace EditorDriving;

namespace {

// Presses the chord of keys on the control that has the focus, as the user does.
void key(const char* chord)
{
    const QKeySequence keys(QString::fromLatin1(chord), QKeySequence::PortableText);
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus, chord);
    QTest::keyClick(focus, keys[0].key(), keys[0].keyboardModifiers());
}

// The list's rows as "version|who|kind|fields changed".
QStringList versionRows(HistoryF1* h)
{
    QStringList out;
    for (int i = 0; i < h->LstVersions->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = h->LstVersions->topLevelItem(i);
        out << QStringList{item->text(0), item->text(2), item->text(3), item->text(4)}.join(u'|');
    }
    return out;
}

} // namespace

class HistoryWindowTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    // The versions open by their key, the arrows move to the first one,
    // which shows beside the editor's fields with the differences marked;
    // its key puts its values into the editor, and Update stores them.
    void aVersionIsRestoredByTheKeyboardAlone()
    {
        TempDatabase db;
        HistoryLog::recordInThreeVersions(db);
        ProgramFixture program(db);
        program.start();
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
        QStringList rows;
        QString versionLine;
        QString comparedKeywords;
        QStringList marks;
        bool focusOnList = false;
        openMutate(program, 0, [&](Editor* e) {
            QVERIFY(QTest::qWaitForWindowActive(e));
            versionLine = e->LblVersion->text();
            program.modal.push([&](QDialog* d) {
                auto* h = qobject_cast<HistoryF1*>(d);
                QVERIFY(h);
                QVERIFY(QTest::qWaitForWindowActive(h));
                focusOnList = QApplication::focusWidget() == h->LstVersions;
                rows = versionRows(h);
                key("Down");
                key("Down");
                comparedKeywords = h->EdtVersionKeywords->text() + u'|' + h->EdtNowKeywords->text();
                marks << h->LblKeywordsDiffer->text() << h->LblNotesDiffer->text() << h->LblStampDiffer->text();
                key("Ctrl+Shift+R");
            });
            key("Ctrl+Shift+H");
            QCOMPARE(e->EdtSteekweoorden->text(), QStringLiteral("a"));
            QCOMPARE(e->RdtAantek->text(), QStringLiteral("n"));
            QVERIFY(QTest::qWaitForWindowActive(e));
            key("Ctrl+S");
        });
        EDITOR_VERIFY_SCRIPT(program);
        QCOMPARE(versionLine, QStringLiteral("Version 3: changed by carla, 2026-12-03 10:00:00 UTC"));
        QVERIFY(focusOnList);
        QCOMPARE(
            rows,
            (QStringList{"3|carla|changed|Aantek, Stamp", "2|bert|changed|Steekweoorden, Stamp", "1|anna|inserted|"}));
        QCOMPARE(comparedKeywords, QStringLiteral("a|b"));
        for (const QString& m : marks)
            QVERIFY2(!m.isEmpty(), qPrintable(marks.join(u',')));
        QCOMPARE(db.records().size(), 1);
        QVERIFY2(db.records().front().startsWith(QStringLiteral("1|a|n|")), qPrintable(db.records().front()));
        browser()->hide();
    }

    // Escape closes the history and the editor keeps what it showed; the
    // latest version differs in nothing and is marked so.
    void escapeClosesTheHistoryAndChangesNothing()
    {
        TempDatabase db;
        HistoryLog::recordInThreeVersions(db);
        ProgramFixture program(db);
        program.start();
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
        QStringList marks;
        bool closed = false;
        QString keywords;
        openMutate(program, 0, [&](Editor* e) {
            QVERIFY(QTest::qWaitForWindowActive(e));
            program.modal.push([&](QDialog* d) {
                auto* h = qobject_cast<HistoryF1*>(d);
                QVERIFY(h);
                QVERIFY(QTest::qWaitForWindowActive(h));
                marks << h->LblKeywordsDiffer->text() << h->LblNotesDiffer->text() << h->LblStampDiffer->text();
                key("Esc");
                closed = !h->isVisible();
            });
            key("Ctrl+Shift+H");
            keywords = e->EdtSteekweoorden->text() + u'|' + e->RdtAantek->text();
            e->reject();
        });
        EDITOR_VERIFY_SCRIPT(program);
        QVERIFY(closed);
        QCOMPARE(marks, (QStringList{"", "", ""}));
        QCOMPARE(keywords, QStringLiteral("b|m"));
        QCOMPARE(db.records(), QStringList{"1|b|m|s3"});
        browser()->hide();
    }

    // Without a change log the line stays empty and History says there is
    // none, showing no window.
    void withoutAChangeLogHistoryShowsNone()
    {
        TempDatabase db;
        db.insert({QStringLiteral("a"), {}, {}});
        ProgramFixture program(db);
        program.start();
        QString versionLine = QStringLiteral("(not read)");
        program.boxes.expect(MessageBoxes::Kind::Message, UserMessages::noHistory());
        openMutate(program, 0, [&](Editor* e) {
            versionLine = e->LblVersion->text();
            press(e->SpdBtnHistory);
            e->reject();
        });
        EDITOR_VERIFY_SCRIPT(program);
        QCOMPARE(versionLine, QString());
        QCOMPARE(program.modal.shown(), 1);
    }

    // The button names its key, and the line has a name for assistive tools.
    void theButtonNamesItsKeyAndTheLineIsNamed()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        QCOMPARE(editor()->SpdBtnHistory->toolTip(),
                 QStringLiteral("The record's history: who changed it when, and each version (Ctrl+Shift+H)"));
        QVERIFY(!editor()->LblVersion->accessibleDescription().isEmpty());
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
