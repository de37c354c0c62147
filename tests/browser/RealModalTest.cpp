// The real modal showings and message boxes, as the user meets them: nothing is
// scripted in their place; a waiter acts on each window from inside its own loop.

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/engine/EngineError.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "program/Program.h"
#include "tests/support/ModalWaiter.h"
#include "tests/support/TempDatabase.h"
#include "toolkit/DBGrid.h"
#include "toolkit/Handlers.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/SpeedButton.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// The program's four objects on db for the lifetime of the guard.
struct RunningProgram {
    // Each test gets fresh forms built from the temporary database's program path, and the
    // destructor tears them down when the guard leaves scope, including when a failed QVERIFY or
    // QCOMPARE returns early from the test.
    explicit RunningProgram(TempDatabase& db) { Program::createForms(db.exePath()); }
    ~RunningProgram() { Program::destroyForms(); }
};

// What a message box showed, read by a waiter, which then presses its OK button.
struct SeenBox {
    // The details field holds the box's informative text, the line shown below the main text.
    QString title, text, details;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The number of buttons the box had; each test that reads it expects exactly 1.
    int buttons = 0;
};

// The action captures seen by reference, so seen must outlive the waiter. A widget that is not a
// message box is left alone and the action returns without filling seen or closing anything.
ModalWaiter::Action confirmBox(SeenBox& seen)
{
    return [&seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        // The braced values follow the order of SeenBox's fields: title, text, details, icon, then
        // the button count.
        seen = {box->windowTitle(), box->text(), box->informativeText(), box->icon(), int(box->buttons().size())};
        box->button(QMessageBox::Ok)->click();
    };
}

} // namespace

// Each test starts a ModalWaiter before the call that opens a window, because that call blocks in
// the window's own loop until it closes. A waiter created inside another waiter's action handles
// the window opened next, from inside the first window's loop.
class RealModalTest : public QObject {
    Q_OBJECT

private slots:
    // One row raises an EngineError through Handlers::run and expects it as an error box. The
    // other row passes a carriage return to showMessage and expects a newline in the shown text.
    void errorAndMessageBoxesShowTheirTextsWithOneOkButton_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("error box") << true << "no such table: Nowhere"
                                   << "no such table: Nowhere";
        QTest::newRow("message with a carriage return")
            << false << "Mutatie niet verwerkt:\rgewijzigd door andere gebruiker?"
            << "Mutatie niet verwerkt:\ngewijzigd door andere gebruiker?";
    }
    void errorAndMessageBoxesShowTheirTextsWithOneOkButton()
    {
        QFETCH(bool, error);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        SeenBox seen;
        // The waiter must exist before the box opens, because both calls below return only after
        // the box is closed.
        ModalWaiter waiter(confirmBox(seen));
        if (error)
            Handlers::run([&] { throw EngineError(text); });
        else
            MessageBoxes::showMessage(text);
        QVERIFY2(waiter.acted(), qPrintable(waiter.problem()));
        QCOMPARE(seen.title, MessageBoxes::applicationTitle());
        QCOMPARE(seen.text, shown);
        // An error box carries the Critical icon; a plain message has no icon.
        QCOMPARE(seen.icon, error ? QMessageBox::Critical : QMessageBox::NoIcon);
        QCOMPARE(seen.buttons, 1);
    }

    // However short its text, a box is wider than its caption.
    void aBoxIsWiderThanItsCaption()
    {
        int width = 0;
        int captionWidth = 0;
        // This action casts without checking, so it assumes the first window to open is a message
        // box.
        ModalWaiter waiter([&](QWidget* w) {
            width = w->width();
            captionWidth = w->fontMetrics().horizontalAdvance(w->windowTitle());
            qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
        });
        MessageBoxes::showMessage(QStringLiteral("x"));
        QVERIFY2(waiter.acted(), qPrintable(waiter.problem()));
        // The box must be at least 100 pixels wider than its caption measured in its own font; a
        // one-letter text keeps the width from coming from the text.
        QVERIFY2(width >= captionWidth + 100, qPrintable(QStringLiteral("%1 for %2").arg(width).arg(captionWidth)));
    }

    // A question has Yes and No; No is what Enter and Escape answer.
    void aQuestionIsAnsweredNoUnlessYesIsPressed_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("pressYes");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Enter") << int(Qt::Key_Return) << false << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false << false;
        // A key of 0 means no key is pressed; the row presses the Yes button instead.
        QTest::newRow("Yes pressed") << 0 << true << true;
    }
    void aQuestionIsAnsweredNoUnlessYesIsPressed()
    {
        QFETCH(int, key);
        QFETCH(bool, pressYes);
        QFETCH(bool, answer);
        QStringList buttons;
        ModalWaiter waiter([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A failed QVERIFY here returns only from the lambda, but QtTest still records the
            // failure for the test.
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                buttons << b->text().remove(u'&');
            if (pressYes)
                box->button(QMessageBox::Yes)->click();
            else
                QTest::keyClick(box, Qt::Key(key));
        });
        const bool said = MessageBoxes::ask(QStringLiteral("Run it?"));
        QVERIFY2(waiter.acted(), qPrintable(waiter.problem()));
        QCOMPARE(said, answer);
        // Sorting makes the comparison independent of the order in which the buttons are laid out.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"No", "Yes"}));
    }

    void mutateShowsTheEditorModallyAndEscapeCancels()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("note"), QStringLiteral("20240101_000000")});
        RunningProgram program(db);
        auto* browser = Kampelorivandra_tab1TableF1;
        auto* editor = Kampelorivandra_tab1RecordF1;
        browser->show();
        QString keywords;
        bool modal = false;
        ModalWaiter waiter([&](QWidget* w) {
            // This is true only if the window the waiter saw is the editor itself and the editor
            // is modal.
            modal = w == editor && editor->isModal();
            keywords = editor->EdtSteekweoorden->text();
            QTest::keyClick(editor->EdtSteekweoorden, Qt::Key_Escape);
        });
        QTest::mouseClick(browser->SpdBtnMuteren, Qt::LeftButton); // returns when the editor closes
        QVERIFY2(waiter.acted(), qPrintable(waiter.problem()));
        QVERIFY(modal);
        QCOMPARE(keywords, QStringLiteral("oak"));
        QVERIFY(!editor->isVisible());
        QCOMPARE(editor->EdtSteekweoorden->text(), QString()); // Cancel empties the fields
        browser->hide();
    }

    // The message says below its text what the other user changed; after OK
    // the editor is still open with what the user typed, and Escape asks
    // before it throws that away.
    void aChangeByAnotherCopyIsReportedInARealBoxAndNotOverwritten()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QString(), QStringLiteral("20240101_000000")});
        RunningProgram program(db);
        auto* browser = Kampelorivandra_tab1TableF1;
        auto* editor = Kampelorivandra_tab1RecordF1;
        browser->show();
        SeenBox seen;
        bool openAfterTheBox = false;
        QString typed;
        // The waiters are declared outside the action so they still exist after the editor closes,
        // when the test checks whether they acted.
        std::unique_ptr<ModalWaiter> boxWaiter;
        std::unique_ptr<ModalWaiter> questionWaiter;
        ModalWaiter editorWaiter([&](QWidget*) {
            // The row is changed in the database while the editor is open, as if another copy of
            // the program had changed it.
            db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden='theirs'"));
            editor->EdtSteekweoorden->setText(QStringLiteral("mine"));
            // This waiter is created before the Wijzigen click, so it handles the conflict box
            // that the click opens.
            boxWaiter = std::make_unique<ModalWaiter>(confirmBox(seen));
            QTest::mouseClick(editor->SpdBtnWijzigen, Qt::LeftButton); // the box opens inside
            openAfterTheBox = editor->isVisible();
            typed = editor->EdtSteekweoorden->text();
            // This second waiter answers Yes to the discard question that Escape raises now that
            // "mine" is typed, which lets the editor close.
            questionWaiter = std::make_unique<ModalWaiter>(
                [](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
            QTest::keyClick(editor->EdtSteekweoorden, Qt::Key_Escape);
        });
        QTest::mouseClick(browser->SpdBtnMuteren, Qt::LeftButton);
        QVERIFY2(editorWaiter.acted(), qPrintable(editorWaiter.problem()));
        QVERIFY(boxWaiter);
        QVERIFY2(boxWaiter->acted(), qPrintable(boxWaiter->problem()));
        // The box text shows a newline where the program's message has its line break.
        QCOMPARE(seen.text, QStringLiteral("Mutatie niet verwerkt:\ngewijzigd door andere gebruiker?"));
        QVERIFY2(seen.details.startsWith(QStringLiteral("Another user changed Steekweoorden of this record")),
                 qPrintable(seen.details));
        QVERIFY(openAfterTheBox);
        QCOMPARE(typed, QStringLiteral("mine"));
        QVERIFY(questionWaiter);
        QVERIFY2(questionWaiter->acted(), qPrintable(questionWaiter->problem()));
        // The database still holds the other copy's value, so the typed "mine" was never written
        // over it.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1")), QStringLiteral("theirs"));
        QVERIFY(!editor->isVisible());
        browser->hide();
    }

    // Escape with typing asks in a real box, No being what Enter and Escape
    // answer: the editor and the typing stay; Yes closes it as Cancel does.
    void escapeWithTypingAsksInARealBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
        QTest::newRow("Yes pressed") << 0 << true;
    }
    void escapeWithTypingAsksInARealBox()
    {
        QFETCH(int, key);
        QFETCH(bool, closed);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QString(), QStringLiteral("20240101_000000")});
        RunningProgram program(db);
        auto* browser = Kampelorivandra_tab1TableF1;
        auto* editor = Kampelorivandra_tab1RecordF1;
        browser->show();
        QString question;
        QStringList buttons;
        bool openAfterwards = false;
        QString kept;
        std::unique_ptr<ModalWaiter> boxWaiter;
        ModalWaiter editorWaiter([&](QWidget*) {
            editor->EdtSteekweoorden->setText(QStringLiteral("oak tree"));
            // This waiter handles the discard question that Escape opens while "oak tree" is
            // typed.
            boxWaiter = std::make_unique<ModalWaiter>([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                QVERIFY(box);
                question = box->text();
                for (QAbstractButton* b : box->buttons())
                    buttons << b->text().remove(u'&');
                // As in the data rows, a key of 0 means the Yes button is pressed instead of a
                // key.
                if (key == 0)
                    box->button(QMessageBox::Yes)->click();
                else
                    QTest::keyClick(box, Qt::Key(key));
            });
            QTest::keyClick(editor->EdtSteekweoorden, Qt::Key_Escape); // the question opens inside
            openAfterwards = editor->isVisible();
            kept = editor->EdtSteekweoorden->text();
            // If the answer kept the editor open, Cancel closes it so the outer click on the
            // Muteren button can return.
            if (openAfterwards)
                QTest::mouseClick(editor->BitBtnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(browser->SpdBtnMuteren, Qt::LeftButton);
        QVERIFY2(editorWaiter.acted(), qPrintable(editorWaiter.problem()));
        QVERIFY(boxWaiter);
        QVERIFY2(boxWaiter->acted(), qPrintable(boxWaiter->problem()));
        QVERIFY2(question.startsWith(QStringLiteral("Discard your changes to record 1?\n")), qPrintable(question));
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"No", "Yes"}));
        QCOMPARE(openAfterwards, !closed);
        // When Yes closed the editor, its fields are empty; otherwise the typing is still there.
        QCOMPARE(kept, closed ? QString() : QStringLiteral("oak tree"));
        // In every row the database keeps the original value, because nothing was saved.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1")), QStringLiteral("oak"));
        browser->hide();
    }

    // The question before a delete: Escape and Enter answer No, and the
    // record and the editor stay; Yes deletes.
    void deleteAsksInARealBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
        QTest::newRow("Yes pressed") << 0 << true;
    }
    void deleteAsksInARealBox()
    {
        QFETCH(int, key);
        QFETCH(bool, deleted);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QString(), QStringLiteral("20240101_000000")});
        RunningProgram program(db);
        auto* browser = Kampelorivandra_tab1TableF1;
        auto* editor = Kampelorivandra_tab1RecordF1;
        browser->show();
        QString question;
        bool openAfterwards = false;
        std::unique_ptr<ModalWaiter> boxWaiter;
        ModalWaiter editorWaiter([&](QWidget*) {
            // This waiter is created before the delete click, so it handles the confirmation
            // question that the click opens.
            boxWaiter = std::make_unique<ModalWaiter>([&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                QVERIFY(box);
                question = box->text();
                if (key == 0)
                    box->button(QMessageBox::Yes)->click();
                else
                    QTest::keyClick(box, Qt::Key(key));
            });
            QTest::mouseClick(editor->SpdBtnVerwijderRec, Qt::LeftButton); // the question opens inside
            openAfterwards = editor->isVisible();
            // Nothing was typed, so Escape closes the editor directly, as in the first editor
            // test, and the outer click can return.
            if (openAfterwards)
                QTest::keyClick(editor->EdtSteekweoorden, Qt::Key_Escape);
        });
        QTest::mouseClick(browser->SpdBtnMuteren, Qt::LeftButton);
        QVERIFY2(editorWaiter.acted(), qPrintable(editorWaiter.problem()));
        QVERIFY(boxWaiter);
        QVERIFY2(boxWaiter->acted(), qPrintable(boxWaiter->problem()));
        // The question names the record's Id and the text of its first field, then warns that the
        // delete cannot be undone.
        QCOMPARE(question, QStringLiteral("Delete record 1, \"oak\"?\nIt cannot be brought back."));
        QCOMPARE(openAfterwards, !deleted);
        // The scalar query returns its result as text, so the count is compared as the string "0"
        // or "1".
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")),
                 deleted ? QStringLiteral("0") : QStringLiteral("1"));
        browser->hide();
    }
};

// QTEST_MAIN creates the application and runs the private slots; each slot ending in _data
// supplies the rows for the test of the same name.
QTEST_MAIN(RealModalTest)
#include "RealModalTest.moc"
