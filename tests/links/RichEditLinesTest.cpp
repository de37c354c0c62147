// The notes field's displayed lines: counting, reading and replacing them and
// finding the caret's line, with word wrap, hidden or shown; a paragraph's
// lines found without laying out the others; a long note shown progressively
// with its value whole throughout; and the two events the record editor binds
// to it.

#include "tests/links/LargeNote.h"
#include "toolkit/RichEdit.h"
#include "toolkit/SpeedButton.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>
#include <climits>

namespace {

// Collects every displayed line of e in order by asking displayedLineCount and then displayedLine
// for each index, so a test can compare the field's whole line view with one QStringList; for an
// empty field it yields one empty string, as the first data row expects.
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
    // Grows the paragraph one word at a time until e reports at least `lines` displayed lines at
    // its current width; the 2000-word cap bounds the loop, and the empty string it then returns
    // is what callers check with QVERIFY.
    QString paragraph = QStringLiteral("start");
    for (int n = 0; n < 2000; ++n) {
        // The text is reset each round so that displayedLineCount measures only this paragraph;
        // the field is left holding the returned paragraph, which longNotesAreLaidOutToTheEnd
        // reads right after the call.
        e.setText(paragraph);
        if (e.displayedLineCount() >= lines)
            return paragraph;
        paragraph += QStringLiteral(" word%1").arg(n);
    }
    return QString();
}

// Builds a selection on a copy of the text cursor: the anchor is set first and the position moved
// with KeepAnchor, so position may lie before anchor. For example, placeCaret(e, 10, 3) selects
// characters 3 to 10 with the caret at 3, an upward selection.
void placeCaret(RichEdit& e, int anchor, int position)
{
    QTextCursor c = e.textCursor();
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
}

// The rows on which the shown field e places the characters of paragraph
// block, read from the caret's place before each character; a typed line
// break is left out, as a displayed line leaves it out.
QStringList rowsShown(RichEdit& e, const QTextBlock& block)
{
    // Puts the caret at the block's start, scrolls it into view and runs pending events, so the
    // block is laid out at the shown width before any cursorRect is read.
    QTextCursor c(block);
    e.setTextCursor(c);
    e.ensureCursorVisible();
    QApplication::processEvents();
    QStringList rows;
    // No real top equals INT_MIN, so the first character always opens the first row.
    int top = INT_MIN;
    const QString text = block.text();
    for (int i = 0; i < text.size(); ++i) {
        // A change in the caret rectangle's top means a new visual row. For "ab cd" wrapped after
        // "ab ", the tops read y0, y0, y0, y1, y1 and the rows come out as "ab " and "cd".
        c.setPosition(block.position() + i);
        const int y = e.cursorRect(c).top();
        if (y != top) {
            rows << QString();
            top = y;
        }
        // The separator still lies at the end of the row it ends, so it opens no row of its own;
        // it is only kept out of the row's text.
        if (text.at(i) != QChar::LineSeparator)
            rows.last() += text.at(i);
    }
    return rows;
}

// Milliseconds that QTRY waits for a large note to finish loading.
constexpr int kLoadTimeout = 60000;

} // namespace

// Each private slot is a Qt Test function; a slot ending in _data supplies rows that QFETCH reads
// in the slot of the same name.
class RichEditLinesTest : public QObject {
    Q_OBJECT

private slots:
    void paragraphsWithoutWrapAreLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty field shows one empty line") << "" << QStringList{""};
        QTest::newRow("one line") << "G:\\docs\\a.pdf" << QStringList{"G:\\docs\\a.pdf"};
        // A CR LF pair is one paragraph break, so the two pairs give three lines; the next row
        // shows that two breaks alone give three empty lines.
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
        // Wide enough that none of these texts wraps, so each paragraph is exactly one displayed
        // line.
        e.resize(900, 300);
        e.setText(text);
        QCOMPARE(displayedLines(e), lines);
        // Both an index one past the end and a negative index must give an empty string.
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
        // The line separator ends a displayed line inside the paragraph, giving "xab" and "cd"
        // while the field still holds one paragraph.
        c.insertText(QStringLiteral("ab") + QChar(QChar::LineSeparator) + QStringLiteral("cd"));
        e.setTextCursor(c);
        QCOMPARE(displayedLines(e), (QStringList{"xab", "cd"}));
        QCOMPARE(e.caretLine(), 1);
        e.replaceDisplayedLine(0, QStringLiteral("y"));
        // Replacing "xab" keeps the typed break, and text() reports that break as CR LF.
        QCOMPARE(e.text(), QStringLiteral("y\r\ncd"));
    }

    void wrappedParagraphIsSeveralLinesWhileHidden()
    {
        // Nothing here paints the field, so the field must wrap for its width on its own.
        RichEdit e; // never shown
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        QVERIFY(!paragraph.isEmpty());
        const QStringList lines = displayedLines(e);
        QVERIFY(lines.size() >= 3);
        // Joining the wrapped lines gives back the paragraph, so wrapping drops and adds no
        // character, and text() holds no inserted breaks.
        QCOMPARE(lines.join(QString()), paragraph);
        QCOMPARE(e.text(), paragraph);

        // A hidden resize must also re-wrap; 150 pixels gives more lines than 300 did.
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
        // Thirty more paragraphs make the content taller than the 120-pixel field, so a scroll bar
        // appears once the window is shown.
        for (int i = 0; i < 30; ++i)
            text += QStringLiteral("\r\nline %1 and some more words to wrap at the edge").arg(i);
        e->setText(text);
        const QStringList hidden = displayedLines(*e);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The lines read while hidden must equal those after exposure, so the hidden layout
        // already allowed for the scroll bar's width.
        QCOMPARE(displayedLines(*e), hidden);
    }

    void longNotesAreLaidOutToTheEnd()
    {
        RichEdit e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        // Read while the field holds only the paragraph, so this is the paragraph's own line count
        // at 300 pixels.
        const int paragraphLines = e.displayedLineCount();
        QString text;
        for (int i = 0; i < 5000; ++i)
            text += QStringLiteral("remark %1\r\n").arg(i);
        e.setText(text + paragraph);

        // The count must reach the last paragraph, so no part of a long note goes uncounted.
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
        // At least one line for "before", three for the paragraph and one for "after".
        QVERIFY(lines.size() >= 5);

        e.replaceDisplayedLine(2, QStringLiteral("X"));
        QStringList expected = lines.mid(1, lines.size() - 2);
        expected[1] = QStringLiteral("X");
        QCOMPARE(e.text(), QStringLiteral("before\r\n") + expected.join(QString()) + QStringLiteral("\r\nafter"));

        const QString unchanged = e.text();
        // An index equal to the count and a negative index both leave the text untouched.
        e.replaceDisplayedLine(e.displayedLineCount(), QStringLiteral("Y"));
        e.replaceDisplayedLine(-1, QStringLiteral("Y"));
        QCOMPARE(e.text(), unchanged);
    }

    void replacingAnEmptyLine()
    {
        RichEdit e;
        e.resize(900, 300);
        e.setText(QStringLiteral("a\r\n\r\nc"));
        // An empty middle paragraph takes the new text, and the breaks on both sides stay.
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
        const int starts[]
            = {0, 6, 6 + static_cast<int>(e.displayedLine(1).size()), 6 + static_cast<int>(paragraph.size()) + 1};
        // The paragraph may wrap onto more than three lines, so index 3 stands for the real last
        // line.
        const int lines[] = {0, 1, 2, lastLine};

        placeCaret(e, starts[anchorLine] + anchorOffset, starts[placeLine] + placeOffset);
        QCOMPARE(e.caretLine(), lines[expected]);
        // caretDisplayedLine must return the text of the line that caretLine reports.
        QCOMPARE(e.caretDisplayedLine(), e.displayedLine(lines[expected]));
    }

    // A paragraph's displayed lines are found without laying out any other
    // paragraph, and they are the rows on which the shown field places that
    // paragraph's characters, whatever the paragraph holds.
    void paragraphLinesAreTheRowsShown_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<int>("width");
        // The rows cover plain words, a word wider than the field, tabs, a typed line break,
        // right-to-left text, quotes, long runs of blanks at a wrap, and narrow and wide fields.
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
        // Every "before" line ends in CR LF and every "after" line begins with one, so the
        // paragraph is block 400.
        for (int i = 0; i < 400; ++i) {
            before += QStringLiteral("r%1\r\n").arg(i);
            after += QStringLiteral("\r\ns%1").arg(i);
        }
        RichEdit e;
        e.resize(width, 200);
        e.setText(before + paragraph + after);
        // The test needs the whole text in the document before it looks up block 400.
        QVERIFY(!e.isLoading());
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        const QTextBlock block = e.document()->findBlockByNumber(400);
        // Only the rows near the top are shown, so block 400 has no lines yet.
        QCOMPARE(block.layout()->lineCount(), 0); // not laid out yet

        QStringList lines;
        for (int i = 0; i < e.paragraphLineCount(400); ++i)
            lines << e.paragraphLine(400, i);
        // The neighbours are still unlaid out, so paragraphLineCount and paragraphLine laid out no
        // other paragraph to find these lines.
        QCOMPARE(block.previous().layout()->lineCount(), 0);
        QCOMPARE(block.next().layout()->lineCount(), 0);
        QVERIFY2(lines.size() > 1, qPrintable(lines.join(u'|')));
        // The lines, joined, are the paragraph without its typed breaks, since displayed lines
        // leave those out.
        QCOMPARE(lines.join(QString()), QString(paragraph).remove(QChar(QChar::LineSeparator)));

        // rowsShown scrolls to the block and reads where the field really draws each character;
        // these rows must equal the computed lines.
        QCOMPARE(rowsShown(e, block), lines);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(e.displayedLine(400 + i), lines.at(i)); // each short line is one displayed line
    }

    void paragraphFunctionsOutsideTheNote()
    {
        RichEdit e;
        e.resize(300, 200);
        e.setText(QStringLiteral("a\r\nb"));
        // A paragraph index past the end or below zero counts 0 lines, and a line index outside
        // the paragraph reads as empty.
        QCOMPARE(e.paragraphLineCount(0), 1);
        QCOMPARE(e.paragraphLineCount(2), 0);
        QCOMPARE(e.paragraphLineCount(-1), 0);
        QCOMPARE(e.paragraphLine(1, 0), QStringLiteral("b"));
        QCOMPARE(e.paragraphLine(0, 1), QString());
        QCOMPARE(e.paragraphLine(0, -1), QString());
        QCOMPARE(e.paragraphLine(5, 0), QString());
        // These three calls name a line or paragraph that does not exist, so the text must stay as
        // it was.
        e.replaceParagraphLine(0, 1, QStringLiteral("X"));
        e.replaceParagraphLine(2, 0, QStringLiteral("X"));
        e.replaceParagraphLine(-1, 0, QStringLiteral("X"));
        QCOMPARE(e.text(), QStringLiteral("a\r\nb"));
        e.replaceParagraphLine(1, 0, QStringLiteral("X"));
        QCOMPARE(e.text(), QStringLiteral("a\r\nX"));
    }

    void paragraphsHolding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("paragraphs");
        QTest::newRow("none") << "a\r\nb" << QList<int>{};
        QTest::newRow("empty note") << "" << QList<int>{};
        // Each paragraph holding the character appears once, in order, even when it holds the
        // character more than once.
        QTest::newRow("first and last") << "\"a\r\nb\r\nc\"" << QList<int>{0, 2};
        QTest::newRow("several in one paragraph") << "x\r\n\"a\" \"b\"\r\ny" << QList<int>{1};
        QTest::newRow("a lone quote") << "\"" << QList<int>{0};
        // A line separator does not start a paragraph, so the quote after it still counts as
        // paragraph 0.
        QTest::newRow("after a typed line break") << QStringLiteral("a\u2028\"b\r\nc") << QList<int>{0};
        QTest::newRow("empty paragraphs between") << "\r\n\"\r\n\r\n\"" << QList<int>{1, 3};
    }
    void paragraphsHolding()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, paragraphs);
        RichEdit e;
        e.setText(text);
        QCOMPARE(e.paragraphsHolding(u'"'), paragraphs);
    }

    // The paragraphs still to be appended are looked at too, and loaded only
    // when they hold the character.
    void paragraphsHoldingWhileLoading()
    {
        // The head is large enough that setText leaves part of the note pending, as the isLoading
        // checks confirm.
        const QString head = QStringLiteral("\"first\"\r\n") + LargeNote::lines(1 << 20);
        // The paragraph that holds the appended text is numbered by the count of CR LF pairs
        // before it.
        const int last = static_cast<int>(head.count(QStringLiteral("\r\n")));
        RichEdit pendingQuote;
        pendingQuote.setText(head + QStringLiteral("\"last\""));
        QVERIFY(pendingQuote.isLoading());
        // The quote in the pending part forces that part to load, so loading has ended afterwards.
        QCOMPARE(pendingQuote.paragraphsHolding(u'"'), (QList<int>{0, last}));
        QVERIFY(!pendingQuote.isLoading());

        RichEdit shownQuote;
        shownQuote.setText(head + QStringLiteral("last"));
        QVERIFY(shownQuote.isLoading());
        // With no quote in the pending part, the call finds paragraph 0 and leaves the rest
        // pending.
        QCOMPARE(shownQuote.paragraphsHolding(u'"'), QList<int>{0});
        QVERIFY(shownQuote.isLoading());
    }

    // The caret's line needs only the caret's paragraph: a note that is still
    // loading stays loading.
    void caretDisplayedLineWhileLoading()
    {
        RichEdit e;
        e.resize(300, 200);
        const QString paragraph = wrappingParagraph(e, 3);
        // alone holds the same start, fully loaded, and serves as the reference for the wrapped
        // lines.
        RichEdit alone;
        alone.resize(300, 200);
        alone.setText(QStringLiteral("first\r\n") + paragraph);
        e.setText(QStringLiteral("first\r\n") + paragraph + QStringLiteral("\r\n") + LargeNote::lines(1 << 20));
        QVERIFY(e.isLoading());
        const int secondLine = 6 + static_cast<int>(alone.displayedLine(1).size()) + 1;
        placeCaret(e, secondLine, secondLine);
        QCOMPARE(e.caretDisplayedLine(), alone.displayedLine(2));
        QVERIFY(e.isLoading());
    }

    // The functions that number displayed lines over the whole text count the
    // part still pending too.
    void linesNumberedOverTheWholeTextLoadTheRest()
    {
        const QString note = LargeNote::lines(1 << 20) + QStringLiteral("last");
        RichEdit e;
        e.resize(900, 300);
        e.setText(note);
        QVERIFY(e.isLoading());
        // At 900 pixels each line of the large note is one displayed line, so the count is the
        // number of breaks plus one; answering it loads the whole note.
        QCOMPARE(e.displayedLineCount(), static_cast<int>(note.count(QStringLiteral("\r\n"))) + 1);
        QVERIFY(!e.isLoading());
        QCOMPARE(e.displayedLine(e.displayedLineCount() - 1), QStringLiteral("last"));
    }

    // Characters that the field takes as line breaks, and characters it keeps
    // as they are, give the same value at the end of a long note that is still
    // loading as in a short note, and again once the long note has loaded.
    void wholeValueWhileLoading_data()
    {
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
    void wholeValueWhileLoading()
    {
        QFETCH(QString, tail);
        RichEdit small;
        // small holds the tail alone, and its text() shows how the field turns each tail into a
        // value.
        small.setText(tail);
        const QString head = LargeNote::lines(1 << 20);

        RichEdit e;
        e.resize(600, 300);
        e.setText(head + tail);
        QVERIFY(e.isLoading());
        // Less than a quarter of the head is in the document, so the value below has to come
        // partly from what is pending.
        QVERIFY(e.toPlainText().size() < head.size() / 4);
        // While loading, text() is the whole value: the head unchanged, then the tail as a short
        // note gives it.
        QCOMPARE(e.text(), head + small.text());
        QTRY_VERIFY_WITH_TIMEOUT(!e.isLoading(), kLoadTimeout);
        QCOMPARE(e.text(), head + small.text());
        // LargeNote::shown gives the document form of the head, and the tail's part must match the
        // short note's.
        QCOMPARE(e.toPlainText(), LargeNote::shown(head) + small.toPlainText());
    }

    void setTextDropsWhatIsPending()
    {
        RichEdit e;
        e.resize(600, 300);
        e.setText(LargeNote::lines(1 << 20));
        QVERIFY(e.isLoading());
        // A new setText ends loading at once, and the next line checks it.
        e.setText(QStringLiteral("short\r\nnote"));
        QVERIFY(!e.isLoading());
        QTest::qWait(100); // the event loop would append pending parts meanwhile
        QCOMPARE(e.text(), QStringLiteral("short\r\nnote"));
        QCOMPARE(e.toPlainText(), QStringLiteral("short\nnote"));

        // Twice the size and with a word replaced, so parts of the first note left pending would
        // show up in the value.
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
    void userInputLoadsTheRestFirst()
    {
        QFETCH(QString, how);
        QFETCH(QString, where);
        const QString note = LargeNote::lines(1 << 20);
        RichEdit e;
        e.resize(600, 300);
        e.setText(note);
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        e.setFocus();
        QVERIFY(e.isLoading());
        // The loaded part of the note, converted back to CR LF form; its length is where the
        // pending part starts in the value.
        const QString shownValue = e.toPlainText().replace(u'\n', QStringLiteral("\r\n"));
        QString expected = QStringLiteral("X") + note;
        if (where == QLatin1String("end of what is shown")) {
            // characterCount counts a final paragraph separator, so one less is the position at
            // the end of what is shown.
            placeCaret(e, e.document()->characterCount() - 1, e.document()->characterCount() - 1);
            expected = shownValue + QStringLiteral("X") + note.mid(shownValue.size());
        } else if (where == QLatin1String("end of the note")) {
            // Ctrl+End loads the rest first, so the caret reaches the real end of the note.
            QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
            QVERIFY(!e.isLoading());
            expected = note + QStringLiteral("X");
        }

        // Each route, whether a key press, a committed input method string or a paste, must load
        // the rest before inserting.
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
        // Gives any leftover appends time to run; the value must not change after the edit.
        QTest::qWait(50);
        QCOMPARE(e.text(), expected);
    }

    // A caret at the end of what is shown stays there while the rest is
    // appended, and the view stays where the user scrolled it.
    void caretAtTheEndStaysWhilePartsAreAppended()
    {
        RichEdit e;
        e.resize(600, 300);
        e.setText(LargeNote::lines(1 << 20));
        e.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        QVERIFY(e.isLoading());
        const int end = e.document()->characterCount() - 1;
        // Selects the last three characters shown, with the caret at the very end.
        placeCaret(e, end - 3, end);
        e.verticalScrollBar()->setValue(10);
        QTRY_VERIFY_WITH_TIMEOUT(!e.isLoading(), kLoadTimeout);
        // The document grew while the selection and the scroll position stayed put, so appending
        // moved neither.
        QVERIFY(e.document()->characterCount() - 1 > end);
        QCOMPARE(e.textCursor().anchor(), end - 3);
        QCOMPARE(e.textCursor().position(), end);
        QCOMPARE(e.verticalScrollBar()->value(), 10);
    }

    void undoNeverTakesOutAPart()
    {
        const QString note = LargeNote::lines(1 << 20);
        RichEdit e;
        e.resize(600, 300);
        e.setText(note);
        QVERIFY(e.isLoading());
        // Undo is off while parts are appended, so no appended part becomes an undo step.
        QVERIFY(!e.isUndoRedoEnabled());
        QTest::keyClicks(&e, QStringLiteral("X"));
        QVERIFY(!e.isLoading());
        QVERIFY(e.isUndoRedoEnabled());
        QCOMPARE(e.text(), QStringLiteral("X") + note);
        e.undo();
        QCOMPARE(e.text(), note);
        // After the one user edit is undone nothing is left to undo, and a second undo keeps the
        // whole note.
        QVERIFY(!e.document()->isUndoAvailable());
        e.undo();
        QCOMPARE(e.text(), note);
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
        // Records the state at the moment the signal fires, so the checks show the word was
        // selected before the signal.
        connect(&e, &RichEdit::doubleClicked, &e, [&] {
            caretAtSignal = e.caretLine();
            selectedAtSignal = e.textCursor().selectedText();
        });

        const QTextBlock second = e.document()->findBlockByNumber(1);
        QTextCursor c(second);
        // "second " is seven characters, so offset 8 lies between the "l" and the "i" of "line".
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 8); // inside "line"
        const QPoint at = e.cursorRect(c).center();
        QTest::mouseDClick(e.viewport(), Qt::LeftButton, {}, at);

        // One double click gives exactly one signal.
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
        // Clicking the button leaves the focus in the notes, and that raises no exit.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(notes));
        QCOMPARE(exits.count(), 0);

        // Focus moving to another control in the same window is an exit.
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
