// The notes field's displayed lines: counting, reading and replacing them and
// finding the caret's line, with word wrap, hidden or shown; a paragraph's
// lines found without laying out the others, also while a long note loads.

#include "toolkit/DisplayedLines.h"
#include "tests/support/Caret.h"
#include "tests/support/LargeNote.h"
#include "toolkit/NotesField.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <climits>

namespace {

QStringList displayedLines(NotesField& e)
{
    const DisplayedLines displayed(e);
    QStringList lines;
    for (int i = 0; i < displayed.count(); ++i)
        lines << displayed.text(i);
    return lines;
}

// Words enough to wrap onto at least `lines` displayed lines in e.
QString wrappingParagraph(NotesField& e, int lines)
{
    QString paragraph = QStringLiteral("start");
    for (int n = 0; n < 2000; ++n) {
        e.setText(paragraph);
        if (DisplayedLines(e).count() >= lines)
            return paragraph;
        paragraph += QStringLiteral(" word%1").arg(n);
    }
    return QString();
}

// The rows on which the shown field e places the characters of paragraph
// block, read from the caret's place before each character; a typed line
// break is left out, as a displayed line leaves it out.
QStringList rowsShown(NotesField& e, const QTextBlock& block)
{
    QTextCursor c(block);
    e.setTextCursor(c);
    e.ensureCursorVisible();
    QApplication::processEvents();
    QStringList rows;
    int top = INT_MIN;
    const QString text = block.text();
    for (int i = 0; i < text.size(); ++i) {
        c.setPosition(block.position() + i);
        const int y = e.cursorRect(c).top();
        if (y != top) {
            rows << QString();
            top = y;
        }
        if (text.at(i) != QChar::LineSeparator)
            rows.last() += text.at(i);
    }
    return rows;
}

} // namespace

class DisplayedLinesTest : public QObject {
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
        NotesField e;
        e.resize(900, 300);
        e.setText(text);
        QCOMPARE(displayedLines(e), lines);
        QCOMPARE(DisplayedLines(e).text(lines.size()), QString());
        QCOMPARE(DisplayedLines(e).text(-1), QString());
    }

    void typedLineBreakEndsADisplayedLine()
    {
        NotesField e;
        e.resize(900, 300);
        e.setText(QStringLiteral("x"));
        QTextCursor c = e.textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("ab") + QChar(QChar::LineSeparator) + QStringLiteral("cd"));
        e.setTextCursor(c);
        QCOMPARE(displayedLines(e), (QStringList{"xab", "cd"}));
        QCOMPARE(DisplayedLines(e).caretLine(), 1);
        DisplayedLines(e).replace(0, QStringLiteral("y"));
        QCOMPARE(e.text(), QStringLiteral("y\r\ncd"));
    }

    void wrappedParagraphIsSeveralLinesWhileHidden()
    {
        NotesField e; // never shown
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        QVERIFY(!paragraph.isEmpty());
        const QStringList lines = displayedLines(e);
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.join(QString()), paragraph);
        QCOMPARE(e.text(), paragraph);

        e.resize(150, 200); // narrower while still hidden: more lines
        QVERIFY2(DisplayedLines(e).count() > lines.size(), qPrintable(QString::number(DisplayedLines(e).count())));
    }

    void hiddenLinesAreTheShownLines()
    {
        // A child of a window that has not been shown yet, with enough text
        // for a vertical scroll bar, which narrows the wrap width.
        QWidget window;
        window.resize(400, 300);
        auto* e = new NotesField(&window);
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
        NotesField e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        const int paragraphLines = DisplayedLines(e).count();
        QString text;
        for (int i = 0; i < 5000; ++i)
            text += QStringLiteral("remark %1\r\n").arg(i);
        e.setText(text + paragraph);

        QCOMPARE(DisplayedLines(e).count(), 5000 + paragraphLines);
        QString last;
        for (int i = 5000; i < 5000 + paragraphLines; ++i)
            last += DisplayedLines(e).text(i);
        QCOMPARE(last, paragraph);
    }

    void replacingALineKeepsTheRest()
    {
        NotesField e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        e.setText(QStringLiteral("before\r\n") + paragraph + QStringLiteral("\r\nafter"));
        const QStringList lines = displayedLines(e);
        QVERIFY(lines.size() >= 5);

        DisplayedLines(e).replace(2, QStringLiteral("X"));
        QStringList expected = lines.mid(1, lines.size() - 2);
        expected[1] = QStringLiteral("X");
        QCOMPARE(e.text(), QStringLiteral("before\r\n") + expected.join(QString()) + QStringLiteral("\r\nafter"));

        const QString unchanged = e.text();
        DisplayedLines(e).replace(DisplayedLines(e).count(), QStringLiteral("Y"));
        DisplayedLines(e).replace(-1, QStringLiteral("Y"));
        QCOMPARE(e.text(), unchanged);
    }

    void replacingAnEmptyLine()
    {
        NotesField e;
        e.resize(900, 300);
        e.setText(QStringLiteral("a\r\n\r\nc"));
        DisplayedLines(e).replace(1, QStringLiteral("b"));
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
        NotesField e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        QVERIFY(!paragraph.isEmpty());
        e.setText(QStringLiteral("first\r\n") + paragraph + QStringLiteral("\r\nlast"));
        const int lastLine = DisplayedLines(e).count() - 1;
        const int starts[] = {0, 6, 6 + static_cast<int>(DisplayedLines(e).text(1).size()),
                              6 + static_cast<int>(paragraph.size()) + 1};
        const int lines[] = {0, 1, 2, lastLine};

        Caret::place(e, starts[anchorLine] + anchorOffset, starts[placeLine] + placeOffset);
        QCOMPARE(DisplayedLines(e).caretLine(), lines[expected]);
        QCOMPARE(DisplayedLines(e).caretLineText(), DisplayedLines(e).text(lines[expected]));
    }

    // A paragraph's displayed lines are found without laying out any other
    // paragraph, and they are the rows on which the shown field places that
    // paragraph's characters, whatever the paragraph holds.
    void paragraphLinesAreTheRowsShown_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<int>("width");
        const QString words = QStringLiteral("Zie het verslag van de vergadering over het archief en de stukken, ");
        QTest::newRow("words") << words.repeated(4) << 300;
        QTest::newRow("one long word") << QString(600, u'w') << 300;
        QTest::newRow("words and a long word") << words + QString(300, u'x') + words << 300;
        QTest::newRow("tabs") << QStringLiteral("kolom\tkolom\tkolom\t").repeated(12) << 300;
        QTest::newRow("typed line break") << words + QChar(QChar::LineSeparator) + words << 300;
        QTest::newRow("right-to-left words") << QStringLiteral("שלום עולם ").repeated(30) << 300;
        QTest::newRow("double quotes") << QLatin1Char('"') + words.repeated(3) + QLatin1Char('"') << 300;
        QTest::newRow("blanks at a wrap") << QStringLiteral("woord      ").repeated(30) << 300;
        QTest::newRow("narrow field") << words.repeated(2) << 120;
        QTest::newRow("wide field") << words.repeated(12) << 900;
    }
    void paragraphLinesAreTheRowsShown()
    {
        QFETCH(QString, paragraph);
        QFETCH(int, width);
        // 400 short lines, the paragraph, 400 short lines: the paragraph lies
        // far below the rows that the field shows at first.
        QString before;
        QString after;
        for (int i = 0; i < 400; ++i) {
            before += QStringLiteral("r%1\r\n").arg(i);
            after += QStringLiteral("\r\ns%1").arg(i);
        }
        NotesField e;
        e.resize(width, 200);
        e.setText(before + paragraph + after);
        QVERIFY(!e.isLoading());
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        const QTextBlock block = e.document()->findBlockByNumber(400);
        QCOMPARE(block.layout()->lineCount(), 0); // not laid out yet

        QStringList lines;
        for (int i = 0; i < DisplayedLines(e).countInParagraph(400); ++i)
            lines << DisplayedLines(e).textInParagraph(400, i);
        QCOMPARE(block.previous().layout()->lineCount(), 0);
        QCOMPARE(block.next().layout()->lineCount(), 0);
        QVERIFY2(lines.size() > 1, qPrintable(lines.join(u'|')));
        QCOMPARE(lines.join(QString()), QString(paragraph).remove(QChar(QChar::LineSeparator)));

        QCOMPARE(rowsShown(e, block), lines);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(DisplayedLines(e).text(400 + i), lines.at(i)); // each short line is one displayed line
    }

    void paragraphFunctionsOutsideTheNote()
    {
        NotesField e;
        e.resize(300, 200);
        e.setText(QStringLiteral("a\r\nb"));
        QCOMPARE(DisplayedLines(e).countInParagraph(0), 1);
        QCOMPARE(DisplayedLines(e).countInParagraph(2), 0);
        QCOMPARE(DisplayedLines(e).countInParagraph(-1), 0);
        QCOMPARE(DisplayedLines(e).textInParagraph(1, 0), QStringLiteral("b"));
        QCOMPARE(DisplayedLines(e).textInParagraph(0, 1), QString());
        QCOMPARE(DisplayedLines(e).textInParagraph(0, -1), QString());
        QCOMPARE(DisplayedLines(e).textInParagraph(5, 0), QString());
        DisplayedLines(e).replaceInParagraph(0, 1, QStringLiteral("X"));
        DisplayedLines(e).replaceInParagraph(2, 0, QStringLiteral("X"));
        DisplayedLines(e).replaceInParagraph(-1, 0, QStringLiteral("X"));
        QCOMPARE(e.text(), QStringLiteral("a\r\nb"));
        DisplayedLines(e).replaceInParagraph(1, 0, QStringLiteral("X"));
        QCOMPARE(e.text(), QStringLiteral("a\r\nX"));
    }

    // The caret's line needs only the caret's paragraph: a note that is still
    // loading stays loading.
    void caretDisplayedLineWhileLoading()
    {
        NotesField e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        NotesField alone;
        alone.resize(300, 200);
        alone.setText(QStringLiteral("first\r\n") + paragraph);
        e.setText(QStringLiteral("first\r\n") + paragraph + QStringLiteral("\r\n") + LargeNote::lines(1 << 20));
        QVERIFY(e.isLoading());
        const int secondLine = 6 + static_cast<int>(DisplayedLines(alone).text(1).size()) + 1;
        Caret::place(e, secondLine, secondLine);
        QCOMPARE(DisplayedLines(e).caretLineText(), DisplayedLines(alone).text(2));
        QVERIFY(e.isLoading());
    }

    // The functions that number displayed lines over the whole text count the
    // part still pending too.
    void linesNumberedOverTheWholeTextLoadTheRest()
    {
        const QString note = LargeNote::lines(1 << 20) + QStringLiteral("last");
        NotesField e;
        e.resize(900, 300);
        e.setText(note);
        QVERIFY(e.isLoading());
        QCOMPARE(DisplayedLines(e).count(), static_cast<int>(note.count(QStringLiteral("\r\n"))) + 1);
        QVERIFY(!e.isLoading());
        QCOMPARE(DisplayedLines(e).text(DisplayedLines(e).count() - 1), QStringLiteral("last"));
    }
};

QTEST_MAIN(DisplayedLinesTest)
#include "DisplayedLinesTest.moc"
