// The notes field's displayed lines: counting, reading and replacing them and
// finding the caret's line, with word wrap, hidden or shown; and the two
// events the record editor binds to it.

#include "app/RichEdit.h"
#include "app/SpeedButton.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

QStringList displayedLines(const RichEdit& e)
{
    QStringList lines;
    for (int i = 0; i < e.displayedLineCount(); ++i)
        lines << e.displayedLine(i);
    return lines;
}

// Words enough to wrap onto at least `lines` displayed lines in e.
QString wrappingParagraph(RichEdit& e, int lines)
{
    QString paragraph = QStringLiteral("start");
    for (int n = 0; n < 2000; ++n) {
        e.setText(paragraph);
        if (e.displayedLineCount() >= lines)
            return paragraph;
        paragraph += QStringLiteral(" word%1").arg(n);
    }
    return QString();
}

void placeCaret(RichEdit& e, int anchor, int position)
{
    QTextCursor c = e.textCursor();
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
}

} // namespace

class RichEditLinesTest : public QObject {
    Q_OBJECT

private slots:
    void paragraphsWithoutWrapAreLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty field shows one empty line") << "" << QStringList{""};
        QTest::newRow("one line") << "G:\\docs\\a.pdf" << QStringList{"G:\\docs\\a.pdf"};
        QTest::newRow("CR LF breaks") << "a\r\nb\r\nc" << QStringList{"a", "b", "c"};
        QTest::newRow("empty lines count") << "\r\n\r\n" << QStringList{"", "", ""};
        QTest::newRow("break at the end shows an empty last line") << "a\r\n" << QStringList{"a", ""};
        QTest::newRow("blanks belong to the line") << "  a \r\n b" << QStringList{"  a ", " b"};
    }
    void paragraphsWithoutWrapAreLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        RichEdit e;
        e.resize(900, 300);
        e.setText(text);
        QCOMPARE(displayedLines(e), lines);
        QCOMPARE(e.displayedLine(lines.size()), QString());
        QCOMPARE(e.displayedLine(-1), QString());
    }

    void typedLineBreakEndsADisplayedLine()
    {
        RichEdit e;
        e.resize(900, 300);
        e.setText(QStringLiteral("x"));
        QTextCursor c = e.textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("ab") + QChar(QChar::LineSeparator) + QStringLiteral("cd"));
        e.setTextCursor(c);
        QCOMPARE(displayedLines(e), (QStringList{"xab", "cd"}));
        QCOMPARE(e.caretLine(), 1);
        e.replaceDisplayedLine(0, QStringLiteral("y"));
        QCOMPARE(e.text(), QStringLiteral("y\r\ncd"));
    }

    void wrappedParagraphIsSeveralLinesWhileHidden()
    {
        RichEdit e; // never shown
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        QVERIFY(!paragraph.isEmpty());
        const QStringList lines = displayedLines(e);
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.join(QString()), paragraph);
        QCOMPARE(e.text(), paragraph);

        e.resize(150, 200); // narrower while still hidden: more lines
        QVERIFY2(e.displayedLineCount() > lines.size(), qPrintable(QString::number(e.displayedLineCount())));
    }

    void hiddenLinesAreTheShownLines()
    {
        // A child of a window that has not been shown yet, with enough text
        // for a vertical scroll bar, which narrows the wrap width.
        QWidget window;
        window.resize(400, 300);
        auto* e = new RichEdit(&window);
        e->setGeometry(3, 8, 320, 120);
        QString text = wrappingParagraph(*e, 4);
        for (int i = 0; i < 30; ++i)
            text += QStringLiteral("\r\nline %1 and some more words to wrap at the edge").arg(i);
        e->setText(text);
        const QStringList hidden = displayedLines(*e);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(displayedLines(*e), hidden);
    }

    void longNotesAreLaidOutToTheEnd()
    {
        RichEdit e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        const int paragraphLines = e.displayedLineCount();
        QString text;
        for (int i = 0; i < 5000; ++i)
            text += QStringLiteral("remark %1\r\n").arg(i);
        e.setText(text + paragraph);

        QCOMPARE(e.displayedLineCount(), 5000 + paragraphLines);
        QString last;
        for (int i = 5000; i < 5000 + paragraphLines; ++i)
            last += e.displayedLine(i);
        QCOMPARE(last, paragraph);
    }

    void replacingALineKeepsTheRest()
    {
        RichEdit e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        e.setText(QStringLiteral("before\r\n") + paragraph + QStringLiteral("\r\nafter"));
        const QStringList lines = displayedLines(e);
        QVERIFY(lines.size() >= 5);

        e.replaceDisplayedLine(2, QStringLiteral("X"));
        QStringList expected = lines.mid(1, lines.size() - 2);
        expected[1] = QStringLiteral("X");
        QCOMPARE(e.text(), QStringLiteral("before\r\n") + expected.join(QString()) + QStringLiteral("\r\nafter"));

        const QString unchanged = e.text();
        e.replaceDisplayedLine(e.displayedLineCount(), QStringLiteral("Y"));
        e.replaceDisplayedLine(-1, QStringLiteral("Y"));
        QCOMPARE(e.text(), unchanged);
    }

    void replacingAnEmptyLine()
    {
        RichEdit e;
        e.resize(900, 300);
        e.setText(QStringLiteral("a\r\n\r\nc"));
        e.replaceDisplayedLine(1, QStringLiteral("b"));
        QCOMPARE(e.text(), QStringLiteral("a\r\nb\r\nc"));
    }

    void caretLine_data()
    {
        // The notes hold "first", a paragraph wrapped onto at least three
        // lines, and "last". A place is a displayed line (0 "first", 1 and 2
        // the paragraph's first two lines, 3 "last") and an offset from its
        // start, so that the rows hold whatever width the font gives.
        QTest::addColumn<int>("anchorLine");
        QTest::addColumn<int>("anchorOffset");
        QTest::addColumn<int>("placeLine");
        QTest::addColumn<int>("placeOffset");
        QTest::addColumn<int>("expected");
        QTest::newRow("start of text") << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("end of a paragraph") << 0 << 5 << 0 << 5 << 0;
        QTest::newRow("start of a wrapped line") << 2 << 0 << 2 << 0 << 2;
        QTest::newRow("last character before the wrap") << 2 << -1 << 2 << -1 << 1;
        QTest::newRow("inside the last paragraph") << 3 << 2 << 3 << 2 << 3;
        QTest::newRow("end of text") << 3 << 4 << 3 << 4 << 3;
        QTest::newRow("selection made downwards") << 1 << 1 << 3 << 2 << 1;
        QTest::newRow("selection made upwards") << 3 << 2 << 2 << 1 << 2;
    }
    void caretLine()
    {
        QFETCH(int, anchorLine);
        QFETCH(int, anchorOffset);
        QFETCH(int, placeLine);
        QFETCH(int, placeOffset);
        QFETCH(int, expected);
        RichEdit e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        QVERIFY(!paragraph.isEmpty());
        e.setText(QStringLiteral("first\r\n") + paragraph + QStringLiteral("\r\nlast"));
        const int lastLine = e.displayedLineCount() - 1;
        const int starts[] = {0, 6, 6 + static_cast<int>(e.displayedLine(1).size()),
                              6 + static_cast<int>(paragraph.size()) + 1};
        const int lines[] = {0, 1, 2, lastLine};

        placeCaret(e, starts[anchorLine] + anchorOffset, starts[placeLine] + placeOffset);
        QCOMPARE(e.caretLine(), lines[expected]);
    }

    void doubleClickSelectsTheWordThenSignals()
    {
        RichEdit e;
        e.resize(400, 200);
        e.setText(QStringLiteral("first line\r\nsecond line\r\nthird"));
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QSignalSpy spy(&e, &RichEdit::doubleClicked);
        int caretAtSignal = -1;
        QString selectedAtSignal;
        connect(&e, &RichEdit::doubleClicked, &e, [&] {
            caretAtSignal = e.caretLine();
            selectedAtSignal = e.textCursor().selectedText();
        });

        const QTextBlock second = e.document()->findBlockByNumber(1);
        QTextCursor c(second);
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
        auto* notes = new RichEdit;
        auto* edit = new QLineEdit;
        auto* button = new SpeedButton;
        layout->addWidget(notes);
        layout->addWidget(edit);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy exits(notes, &RichEdit::exited);

        notes->setFocus();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(notes));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(notes));
        QCOMPARE(exits.count(), 0);

        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit));
        QCOMPARE(exits.count(), 1);

        // Another window taking the focus is no exit.
        notes->setFocus();
        QLineEdit other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(exits.count(), 1);
    }
};

QTEST_MAIN(RichEditLinesTest)
#include "RichEditLinesTest.moc"
