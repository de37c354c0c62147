// The notes field: its value whole while a long note is shown progressively,
// what the user does loading the rest first, and the two events the record
// editor binds to it.

#include "toolkit/NotesField.h"
#include "tests/support/Caret.h"
#include "tests/support/LargeNote.h"
#include "toolkit/DisplayedLines.h"
#include "toolkit/SpeedButton.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Milliseconds the QTRY_ waits below allow a long note to finish loading; the wait polls
// isLoading() and ends as soon as loading does, so the long limit only matters when loading
// stalls.
constexpr int kLoadTimeout = 60000;

} // namespace

class NotesFieldTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a note and the zero-based numbers of the paragraphs that hold a double quote;
    // CR LF separates paragraphs, and a paragraph with several quotes is listed once.
    void paragraphsHolding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("paragraphs");
        QTest::newRow("none") << "a\r\nb" << QList<int>{};
        QTest::newRow("empty note") << "" << QList<int>{};
        QTest::newRow("first and last") << "\"a\r\nb\r\nc\"" << QList<int>{0, 2};
        QTest::newRow("several in one paragraph") << "x\r\n\"a\" \"b\"\r\ny" << QList<int>{1};
        QTest::newRow("a lone quote") << "\"" << QList<int>{0};
        // U+2028 breaks the line but not the paragraph, so the quote after it still counts for
        // paragraph 0 and "c" is paragraph 1.
        QTest::newRow("after a typed line break") << QStringLiteral("a\u2028\"b\r\nc") << QList<int>{0};
        // Paragraphs are "", "\"", "", "\"", so an empty paragraph still takes a number and the
        // quotes land in 1 and 3.
        QTest::newRow("empty paragraphs between") << "\r\n\"\r\n\r\n\"" << QList<int>{1, 3};
    }
    void paragraphsHolding()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, paragraphs);
        NotesField e;
        e.setText(text);
        QCOMPARE(e.paragraphsHolding(u'"'), paragraphs);
    }

    // The paragraphs still to be appended are looked at too, and loaded only
    // when they hold the character.
    void paragraphsHoldingWhileLoading()
    {
        // The quote in the first paragraph is shown at once; the paragraph appended after head is
        // numbered by the CR LF pairs before it, which is what last counts.
        const QString head = QStringLiteral("\"first\"\r\n") + LargeNote::lines(1 << 20);
        const int last = static_cast<int>(head.count(QStringLiteral("\r\n")));
        NotesField pendingQuote;
        pendingQuote.setText(head + QStringLiteral("\"last\""));
        // A quote in the pending tail makes the search load the rest, so loading has ended once
        // paragraphsHolding returns.
        QVERIFY(pendingQuote.isLoading());
        QCOMPARE(pendingQuote.paragraphsHolding(u'"'), (QList<int>{0, last}));
        QVERIFY(!pendingQuote.isLoading());

        NotesField shownQuote;
        shownQuote.setText(head + QStringLiteral("last"));
        QVERIFY(shownQuote.isLoading());
        // Here the pending text holds no quote: the search still looks at it, finds only paragraph
        // 0, and leaves the note loading.
        QCOMPARE(shownQuote.paragraphsHolding(u'"'), QList<int>{0});
        QVERIFY(shownQuote.isLoading());
    }

    // Characters that the field takes as line breaks, and characters it keeps
    // as they are, give the same value at the end of a long note that is still
    // loading as in a short note, and again once the long note has loaded.
    void wholeValueWhileLoading_data()
    {
        // Each tail is appended after a long head, so it falls in the part that is still pending
        // when text() is first read.
        QTest::addColumn<QString>("tail");
        QTest::newRow("CR LF") << "a\r\nb";
        QTest::newRow("lone CR") << "a\rb";
        QTest::newRow("LF") << "a\nb";
        QTest::newRow("CR CR LF") << "a\r\r\nb";
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b");
        QTest::newRow("line separator") << QStringLiteral("a\u2028b");
        QTest::newRow("frame marks") << QStringLiteral("a\ufdd0b\ufdd1c");
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
        QTest::newRow("byte-order mark and no-break space") << QStringLiteral("\ufeffa\u00a0b");
        QTest::newRow("lone surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
        QTest::newRow("emoji") << QStringLiteral("😀 👍🏽");
        QTest::newRow("line break at the very end") << "x\r\n";
        QTest::newRow("nothing more") << "";
    }
    // The short field is the reference: its text() is what the same tail must give at the end of
    // the long note.
    void wholeValueWhileLoading()
    {
        QFETCH(QString, tail);
        NotesField small;
        small.setText(tail);
        const QString head = LargeNote::lines(1 << 20);

        NotesField e;
        e.resize(600, 300);
        e.setText(head + tail);
        QVERIFY(e.isLoading());
        // Less than a quarter of head is in the document at first, which proves the long note is
        // shown progressively.
        QVERIFY(e.toPlainText().size() < head.size() / 4);
        // text() holds the whole note while loading, not only what the document holds so far.
        QCOMPARE(e.text(), head + small.text());
        QTRY_VERIFY_WITH_TIMEOUT(!e.isLoading(), kLoadTimeout);
        QCOMPARE(e.text(), head + small.text());
        // The document ends up as head in its shown form followed by the tail as the short field
        // shows it.
        QCOMPARE(e.toPlainText(), LargeNote::shown(head) + small.toPlainText());
    }

    // setText while a long note loads must cancel its pending parts, whether the new note is short
    // or long itself.
    void setTextDropsWhatIsPending()
    {
        NotesField e;
        e.resize(600, 300);
        e.setText(LargeNote::lines(1 << 20));
        QVERIFY(e.isLoading());
        e.setText(QStringLiteral("short\r\nnote"));
        QVERIFY(!e.isLoading());
        // Parts still queued would be appended during this wait, so an unchanged value proves they
        // were dropped.
        QTest::qWait(100); // the event loop would append pending parts meanwhile
        QCOMPARE(e.text(), QStringLiteral("short\r\nnote"));
        QCOMPARE(e.toPlainText(), QStringLiteral("short\nnote"));

        // The replaced word makes other's lines differ from the first note's, so a leftover part
        // of the first note would show in the value.
        const QString other = LargeNote::lines(2 << 20).replace(QStringLiteral("regel"), QStringLiteral("lijn"));
        e.setText(LargeNote::lines(1 << 20));
        e.setText(other);
        QVERIFY(e.isLoading());
        QCOMPARE(e.text(), other);
        QTRY_VERIFY_WITH_TIMEOUT(!e.isLoading(), kLoadTimeout);
        QCOMPARE(e.text(), other);
        QCOMPARE(e.toPlainText(), LargeNote::shown(other));
    }

    // What the user does to a note that is still loading is done to the whole
    // note: the rest is loaded first, and the caret stays where the user saw it.
    void userInputLoadsTheRestFirst_data()
    {
        // how picks keys, input method or paste; where picks the start, the end of the whole note
        // or the end of what is shown.
        QTest::addColumn<QString>("how");   // keys, input method or paste
        QTest::addColumn<QString>("where"); // start, end of the note, end of what is shown
        QTest::newRow("keys at the end of the note") << "keys"
                                                     << "end of the note";
        QTest::newRow("keys at the start") << "keys"
                                           << "start";
        QTest::newRow("keys at the end of what is shown") << "keys"
                                                          << "end of what is shown";
        QTest::newRow("input method at the start") << "input method"
                                                   << "start";
        QTest::newRow("input method at the end of what is shown") << "input method"
                                                                  << "end of what is shown";
        QTest::newRow("paste at the start") << "paste"
                                            << "start";
        QTest::newRow("paste at the end of what is shown") << "paste"
                                                           << "end of what is shown";
    }
    // With no placement the caret stays where setText left it, and the X is expected at the start
    // of the note.
    void userInputLoadsTheRestFirst()
    {
        QFETCH(QString, how);
        QFETCH(QString, where);
        const QString note = LargeNote::lines(1 << 20);
        NotesField e;
        e.resize(600, 300);
        e.setText(note);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        e.setFocus();
        QVERIFY(e.isLoading());
        // Displayed newlines go back to CR LF so the length counts in the note's units: a shown
        // "a\nb" becomes "a\r\nb", and the X then goes at index 4 of the note.
        const QString shownValue = e.toPlainText().replace(u'\n', QStringLiteral("\r\n"));
        QString expected = QStringLiteral("X") + note;
        if (where == QLatin1String("end of what is shown")) {
            // characterCount() includes the final paragraph separator, so one less is the position
            // after the last shown character; anchor and position are equal, so nothing is
            // selected.
            Caret::place(e, e.document()->characterCount() - 1, e.document()->characterCount() - 1);
            expected = shownValue + QStringLiteral("X") + note.mid(shownValue.size());
        } else if (where == QLatin1String("end of the note")) {
            // Ctrl+End alone loads the rest, so the caret lands at the end of the whole note
            // before anything is typed.
            QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
            QVERIFY(!e.isLoading());
            expected = note + QStringLiteral("X");
        }

        if (how == QLatin1String("keys")) {
            QTest::keyClicks(&e, QStringLiteral("X"));
        } else if (how == QLatin1String("input method")) {
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("X"));
            QApplication::sendEvent(&e, &typed);
        } else {
            QApplication::clipboard()->setText(QStringLiteral("X"));
            e.paste();
        }
        QVERIFY(!e.isLoading());
        QCOMPARE(e.text(), expected);
        // If any appended part were still queued it would arrive during this wait and change the
        // value.
        QTest::qWait(50);
        QCOMPARE(e.text(), expected);
    }

    // A caret at the end of what is shown stays there while the rest is
    // appended, and the view stays where the user scrolled it.
    void caretAtTheEndStaysWhilePartsAreAppended()
    {
        NotesField e;
        e.resize(600, 300);
        e.setText(LargeNote::lines(1 << 20));
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QVERIFY(e.isLoading());
        // end is the position after the last character shown so far; the final paragraph separator
        // is not counted.
        const int end = e.document()->characterCount() - 1;
        // The selection covers the last three shown characters, with the anchor three places
        // before the caret.
        Caret::place(e, end - 3, end);
        e.verticalScrollBar()->setValue(10);
        QTRY_VERIFY_WITH_TIMEOUT(!e.isLoading(), kLoadTimeout);
        // More text was appended after end, yet the selection and the scroll position stayed where
        // they were put.
        QVERIFY(e.document()->characterCount() - 1 > end);
        QCOMPARE(e.textCursor().anchor(), end - 3);
        QCOMPARE(e.textCursor().position(), end);
        QCOMPARE(e.verticalScrollBar()->value(), 10);
    }

    void undoNeverTakesOutAPart()
    {
        const QString note = LargeNote::lines(1 << 20);
        NotesField e;
        e.resize(600, 300);
        e.setText(note);
        QVERIFY(e.isLoading());
        // Undo is off while parts are appended, so no append can become an undo step.
        QVERIFY(!e.isUndoRedoEnabled());
        QTest::keyClicks(&e, QStringLiteral("X"));
        QVERIFY(!e.isLoading());
        QVERIFY(e.isUndoRedoEnabled());
        QCOMPARE(e.text(), QStringLiteral("X") + note);
        // The first keystroke loads the rest and turns undo on, so the only step to undo is the X.
        e.undo();
        QCOMPARE(e.text(), note);
        // Nothing older is on the undo stack, so a second undo leaves the whole note as it is.
        QVERIFY(!e.document()->isUndoAvailable());
        e.undo();
        QCOMPARE(e.text(), note);
    }

    void doubleClickSelectsTheWordThenSignals()
    {
        NotesField e;
        e.resize(400, 200);
        e.setText(QStringLiteral("first line\r\nsecond line\r\nthird"));
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QSignalSpy spy(&e, &NotesField::doubleClicked);
        int caretAtSignal = -1;
        QString selectedAtSignal;
        // The slot records the state at the moment of the signal, proving the word is selected
        // before doubleClicked is emitted.
        connect(&e, &NotesField::doubleClicked, &e, [&] {
            caretAtSignal = DisplayedLines(e).caretLine();
            selectedAtSignal = e.textCursor().selectedText();
        });

        const QTextBlock second = e.document()->findBlockByNumber(1);
        QTextCursor c(second);
        // "second " is seven characters, so offset 8 is the "i" of "line".
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 8); // inside "line"
        const QPoint at = e.cursorRect(c).center();
        QTest::mouseDClick(e.viewport(), Qt::LeftButton, {}, at);

        QCOMPARE(spy.count(), 1);
        QCOMPARE(caretAtSignal, 1);
        QCOMPARE(selectedAtSignal, QStringLiteral("line"));
    }

    void exitOnlyWhenFocusMovesToAnotherControl()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* notes = new NotesField;
        auto* edit = new QLineEdit;
        auto* button = new SpeedButton;
        layout->addWidget(notes);
        layout->addWidget(edit);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy exits(notes, &NotesField::exited);

        notes->setFocus();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(notes));
        // Clicking the speed button leaves the focus on the notes field, so no exit is emitted.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(notes));
        QCOMPARE(exits.count(), 0);

        // The line edit takes the focus, which counts as exactly one exit.
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        QCOMPARE(exits.count(), 1);

        // Another window taking the focus is no exit.
        notes->setFocus();
        // Focus is returned to the notes field first; another window becoming active then must not
        // emit a second exit.
        QLineEdit other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(exits.count(), 1);
    }
};

QTEST_MAIN(NotesFieldTest)
#include "NotesFieldTest.moc"
