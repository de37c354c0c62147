// The notes field's links and the hidden document list, driven through the real
// record editor opened from the browser window.

#include "editor/DocumentList.h"
#include "editor/LinkCheck.h"
#include "tests/editor/EditorDriving.h"
#include "tests/support/OpenRecorder.h"
#include "toolkit/ShellOpen.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace EditorDriving;

// Each test starts the whole program on a temporary database of its own and reaches the editor
// through the browser's Mutate.
class EditorLinksTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    void leavingTheNotesStripsEnclosingQuotesButAMutationButtonDoesNot()
    {
        TempDatabase db;
        db.insert({QStringLiteral("k"), QStringLiteral("old"), QStringLiteral("20240101_000000")});
        ProgramFixture program(db);
        program.start();
        openMutate(program, 0, [](Editor* e) {
            // The notes get the focus first so that nothing but the focus policy of Update decides
            // whether they are left.
            e->RdtAantek->setFocus();
            e->RdtAantek->setText(QStringLiteral("\"/docs/a b.pdf\"\r\nplain\r\n\"\"twice\"\""));
            // Update takes no focus: the notes are captured as typed, quotes and all.
            press(e->SpdBtnWijzigen);
        });
        // Stored exactly as set: the enclosing quotes on the first line and the doubled quotes on
        // the last are still there.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Aantek FROM Kampelorivandra_tab1")),
                 QStringLiteral("\"/docs/a b.pdf\"\r\nplain\r\n\"\"twice\"\""));

        openMutate(program, 0, [](Editor* e) {
            // Shown and activated so that Tab really moves the focus and the notes are left.
            e->show();
            e->activateWindow();
            e->RdtAantek->setFocus();
            QTest::keyClick(e->RdtAantek, Qt::Key_Tab); // the focus moves on to the stamp field
            // One pair of enclosing quotes is stripped from each line: the path loses its pair,
            // the plain line is unchanged, and the doubled quotes drop one level.
            QCOMPARE(e->RdtAantek->text(), QStringLiteral("/docs/a b.pdf\r\nplain\r\n\"twice\""));
            press(e->SpdBtnWijzigen);
        });
        QCOMPARE(db.scalar(QStringLiteral("SELECT Aantek FROM Kampelorivandra_tab1")),
                 QStringLiteral("/docs/a b.pdf\r\nplain\r\n\"twice\""));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // A line that names a document opens it, a link opens as a link, and a
    // path from a desktop with drive letters opens nothing: a message says
    // why it is not there.
    void doubleClickOpensTheLineUnderTheCaret()
    {
        QTemporaryDir folder;
        // An empty file is enough to give the second notes line a path that exists on this
        // computer.
        const QString plan = folder.filePath(QStringLiteral("plan.pdf"));
        QFile f(plan);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TempDatabase db;
        // Notes paragraphs: 0 is plain text, 1 the real file, 2 a link, 3 a drive-letter path.
        db.insert({QStringLiteral("k"),
                   QStringLiteral("first line\r\n%1\r\nhttps://example.org/x\r\nG:\\docs\\plan.pdf").arg(plan),
                   {}});
        ProgramFixture program(db);
        program.start();
        OpenRecorder opened;
        // The drive-letter line gives this message and no open call.
        program.boxes.expect(
            MessageBoxes::Kind::Message,
            QStringLiteral("\"G:\\docs\\plan.pdf\" is not there: it is a path on drive G:, as a desktop "
                           "with drive letters writes it, and this desktop has no drive letters. "
                           "Nothing was opened. Change the line to where the document lies on this "
                           "computer."));
        // Kept to check that no open changes the working directory.
        const QString before = QDir::currentPath();
        openMutate(program, 0, [](Editor* e) {
            // Paragraphs 1 to 3 are double-clicked; paragraph 0 never is.
            doubleClickParagraph(e->RdtAantek, 1);
            doubleClickParagraph(e->RdtAantek, 2);
            doubleClickParagraph(e->RdtAantek, 3);
            press(e->BitBtnCancel);
        });
        // Two opens: the real file and the link. The drive-letter line adds none.
        QCOMPARE(opened.calls.size(), size_t(2));
        const ShellOpen::Request& first = opened.calls[0].request;
        // A notes open is owned by the editor, uses the verb open and kShow, and gives no
        // parameters or directory.
        QCOMPARE(first.owner, static_cast<QWidget*>(editor()));
        QCOMPARE(first.verb, QStringLiteral("open"));
        QCOMPARE(first.file, plan);
        QCOMPARE(first.parameters, QString());
        QCOMPARE(first.directory, QString());
        QCOMPARE(first.showCommand, ShellOpen::kShow);
        QCOMPARE(opened.calls[1].request.file, QStringLiteral("https://example.org/x"));
        QCOMPARE(QDir::currentPath(), before);
        EDITOR_VERIFY_SCRIPT(program);
    }

    // A line that looks other than what it opens is not opened; a program is
    // opened only when the user says Yes to the question that names it.
    void doubleClickLooksAtTheLineBeforeOpeningIt()
    {
        QTemporaryDir folder;
        // An executable script, so the second notes line names a program and draws the question.
        const QString script = folder.filePath(QStringLiteral("run.sh"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        // U+202E makes the rest of the name display in reverse order, so the line looks other than
        // what it opens.
        const QString disguised = QStringLiteral("/docs/factuur_\u202Efdp.sh");
        TempDatabase db;
        db.insert({QStringLiteral("k"), disguised + QStringLiteral("\r\n") + script, {}});
        ProgramFixture program(db);
        program.start();
        OpenRecorder opened;
        // The refusal message names the code point that was found.
        program.boxes.expect(MessageBoxes::Kind::Message, LinkCheck::refusal(QStringLiteral("U+202E")));
        // The question names the script and the current directory. It is expected twice, answered
        // first with No and then with Yes.
        const QString question = LinkCheck::question(script, QDir::currentPath());
        QVERIFY(question.contains(script));
        program.boxes.expectQuestion(question, false);
        program.boxes.expectQuestion(question, true);
        openMutate(program, 0, [](Editor* e) {
            doubleClickParagraph(e->RdtAantek, 0);
            doubleClickParagraph(e->RdtAantek, 1); // answered No
            doubleClickParagraph(e->RdtAantek, 1); // answered Yes
            press(e->BitBtnCancel);
        });
        // Only the Yes answer opens anything: one call, for the script; the disguised line opens
        // nothing.
        QCOMPARE(opened.calls.size(), size_t(1));
        QCOMPARE(opened.calls[0].request.file, script);
        EDITOR_VERIFY_SCRIPT(program);
    }

    void theHiddenDocumentListMergesTheRecordReadAndOpensTheDocument()
    {
        TempDatabase db;
        db.insert({QStringLiteral("can't"), QStringLiteral("n1\r\nn2"), QStringLiteral("20240101_000000")});
        QTemporaryDir lists;
        const QString listFile = lists.filePath(QStringLiteral("doclst.txt"));
        QFile f(listFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // LF breaks with a break after the last line give two entries.
        f.write("/docs/letter=1_brief.odt\n/docs/all=9_overview.ods\n");
        f.close();
        // Set before the program starts and restored once the editor is closed.
        const QString previousName = DocumentList::setFileName(listFile);
        ProgramFixture program(db);
        program.start();
        OpenRecorder opened;

        Editor* e = editor();
        // The hidden memo holds its 19-line help text, and the combo still shows its prompt.
        QCOMPARE(e->Memdoclst->toPlainText().split(u'\n').size(), 19);
        QVERIFY(e->Memdoclst->isHidden());
        QVERIFY(e->CmbDoclst->isHidden());
        QCOMPARE(e->CmbDoclst->currentText(), QStringLiteral("Availale documents"));

        openMutate(program, 0, [](Editor* e) {
            // Typed but never captured, so the merge must use the record as read.
            e->EdtSteekweoorden->setText(QStringLiteral("typed, not stored"));
            e->CmbDoclst->show(); // hidden in use; shown here to drive its events
            e->CmbDoclst->setFocus();
            QCOMPARE(e->CmbDoclst->count(), 2);
            QCOMPARE(e->CmbDoclst->itemText(1), QStringLiteral("/docs/all=9_overview.ods"));
            e->CmbDoclst->setCurrentIndex(0);
            // setCurrentIndex does not emit activated, so the user's pick is emitted by hand.
            emit e->CmbDoclst->activated(0);
            e->CmbDoclst->hide();
            press(e->BitBtnCancel);
        });
        DocumentList::setFileName(previousName);

        // The merge table gets the record as read, with the apostrophe and the CR LF kept, and not
        // the typed keywords.
        QCOMPARE(db.rows(QStringLiteral("SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1_1")),
                 (std::vector<QStringList>{{"1", "can't", "n1\r\nn2", "20240101_000000"}}));
        QCOMPARE(opened.calls.size(), size_t(1));
        // Unlike a notes double-click, the list's open is owned by the desktop window, has no verb
        // and uses kShowNormal.
        QCOMPARE(opened.calls[0].request.owner, ShellOpen::desktopWindow());
        QCOMPARE(opened.calls[0].request.verb, QString());
        QCOMPARE(opened.calls[0].request.file, QStringLiteral("/docs/letter=1_brief.odt"));
        QCOMPARE(opened.calls[0].request.showCommand, ShellOpen::kShowNormal);
        EDITOR_VERIFY_SCRIPT(program);
    }
};

QTEST_MAIN(EditorLinksTest)
#include "EditorLinksTest.moc"
