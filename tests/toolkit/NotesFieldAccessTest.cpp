// What assistive tools learn of the notes field through Qt's accessibility
// interface: where each character stands on the screen, as the field draws
// it, also for a paragraph scrolled out of view and never laid out; each
// displayed line's extent, the lines tiling the text; words; and changes
// made through the interface.

#include "tests/support/LargeNote.h"
#include "toolkit/DisplayedLines.h"
#include "toolkit/NotesField.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

QAccessibleTextInterface* textOf(NotesField& field)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&field);
    return iface ? iface->textInterface() : nullptr;
}

// Shows field at size with text; false when it never showed.
bool shown(NotesField& field, QSize size, const QString& text)
{
    field.resize(size);
    field.setText(text);
    field.show();
    return QTest::qWaitForWindowExposed(&field);
}

// Where the field draws the caret before position, on the screen.
QRect caretOnScreen(NotesField& field, int position)
{
    QTextCursor c(field.document());
    c.setPosition(position);
    QRect r = field.cursorRect(c);
    r.moveTopLeft(field.viewport()->mapToGlobal(r.topLeft()));
    return r;
}

// Words enough to wrap onto several displayed lines in a field 300 wide.
QString words(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("woord%1 ").arg(i);
    return text;
}

// 400 short lines, paragraph, 400 short lines.
QString farParagraph(const QString& paragraph)
{
    QString before;
    QString after;
    for (int i = 0; i < 400; ++i) {
        before += QStringLiteral("r%1\r\n").arg(i);
        after += QStringLiteral("\r\ns%1").arg(i);
    }
    return before + paragraph + after;
}

} // namespace

class NotesFieldAccessTest : public QObject {
    Q_OBJECT

private slots:
    // Each character's rectangle starts where the field draws the caret
    // before it and ends where it draws the caret after it, on the caret's
    // row; a line break is as narrow as the caret.
    void characterRectsAreWhereTheFieldDrawsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("wrapped words") << QStringLiteral("first line\r\n") + words(30) + QStringLiteral("\r\nlast");
        QTest::newRow("tabs") << QStringLiteral("a\tbb\tccc\r\n\tx");
        QTest::newRow("empty lines") << QStringLiteral("\r\n\r\nx\r\n");
        QTest::newRow("typed line break") << QStringLiteral("ab") + QChar(QChar::LineSeparator) + QStringLiteral("cd");
        QTest::newRow("right-to-left words") << QStringLiteral("שלום עולם ").repeated(8);
        QTest::newRow("accents and a wide letter") << QStringLiteral("één ü W i\r\nß");
    }
    void characterRectsAreWhereTheFieldDrawsThem()
    {
        QFETCH(QString, text);
        NotesField field;
        QVERIFY(shown(field, {300, 400}, text));
        QAccessibleTextInterface* access = textOf(field);
        QVERIFY(access);
        QCOMPARE(access->characterCount(), field.document()->characterCount() - 1);

        QStringList problems;
        QSet<QPoint> corners;
        for (int p = 0; p < access->characterCount(); ++p) {
            const QRect got = access->characterRect(p);
            const QRect before = caretOnScreen(field, p);
            const QRect after = caretOnScreen(field, p + 1);
            const bool sameRow = after.top() == before.top() && access->text(p, p + 1) != QLatin1String("\n");
            // The last character of a wrapped row has its far edge there,
            // where the next row's caret is not: only its near edge is known.
            const int left = sameRow ? std::min(before.left(), after.left()) : before.left();
            const int width = sameRow ? std::abs(after.left() - before.left()) : 0;
            const bool edgesRight = sameRow ? got.left() == left && (width == 0 || got.width() == width)
                                            : got.left() == left || got.left() + got.width() == left;
            if (got.top() != before.top() || got.height() != before.height() || !edgesRight || got.width() < 1)
                problems << QStringLiteral("%1 '%2': %3,%4 %5x%6, drawn at %7,%8 %9x%10")
                                .arg(p)
                                .arg(access->text(p, p + 1))
                                .arg(got.left())
                                .arg(got.top())
                                .arg(got.width())
                                .arg(got.height())
                                .arg(left)
                                .arg(before.top())
                                .arg(width)
                                .arg(before.height());
            corners.insert(got.topLeft());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        QCOMPARE(corners.size(), access->characterCount()); // no two characters at one point
        QCOMPARE(access->characterRect(-1), QRect());
        QCOMPARE(access->characterRect(access->characterCount() + 1), QRect());
    }

    // A paragraph far below the view, never laid out, is placed where the
    // field would draw it: as in a field tall enough to show it, or, with the
    // view scrolled to the end, that far above the rows the field shows.
    void farCharactersAreWhereTheyWouldBeDrawn()
    {
        const QString note = farParagraph(words(40));
        // The same width and wrap in all three; the tall one shows every row.
        QWidget window;
        auto* tall = new NotesField(&window);
        tall->setGeometry(0, 0, 300, 12000);
        auto* atTop = new NotesField(&window);
        atTop->setGeometry(310, 0, 300, 200);
        auto* atEnd = new NotesField(&window);
        atEnd->setGeometry(620, 0, 300, 200);
        window.resize(930, 12000);
        for (NotesField* f : {tall, atTop, atEnd})
            f->setText(note);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(tall->verticalScrollBar()->maximum() == 0); // everything in view
        atEnd->verticalScrollBar()->setValue(atEnd->verticalScrollBar()->maximum());
        QApplication::processEvents();

        const QTextBlock far = atTop->document()->findBlockByNumber(400);
        QCOMPARE(far.layout()->lineCount(), 0); // not laid out yet
        const int inFar = far.position() + far.length() / 2;
        const int last = atEnd->document()->characterCount() - 1;
        const QRect drawn = tall->cursorRect([&] {
            QTextCursor c(tall->document());
            c.setPosition(inFar);
            return c;
        }());
        const QRect got = atTop->characterRect(inFar);
        QCOMPARE(got.topLeft(), drawn.topLeft());
        QCOMPARE(got.height(), drawn.height());

        // Scrolled to the end: the last row is drawn, the far paragraph lies
        // above it by as much as in the tall field.
        const auto caretIn = [](NotesField* f, int position) {
            QTextCursor c(f->document());
            c.setPosition(position);
            return f->cursorRect(c);
        };
        const int rise = caretIn(tall, last).top() - caretIn(tall, inFar).top();
        QCOMPARE(atEnd->characterRect(last).top(), caretIn(atEnd, last).top());
        QCOMPARE(atEnd->characterRect(inFar).top(), caretIn(atEnd, last).top() - rise);
        QVERIFY(atEnd->characterRect(inFar).bottom() < 0);
        QCOMPARE(atEnd->characterRect(0).top(),
                 caretIn(atEnd, last).top() - caretIn(tall, last).top() + caretIn(tall, 0).top());
    }

    // Line by line, the interface gives the displayed lines as the field
    // wraps them, each with its line break; read one after the other they
    // give the whole text. Every offset of a line finds that line, and its
    // characters stand on one row, below the line before.
    void linesAreTheDisplayedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("wrapped paragraph between lines")
            << QStringLiteral("first\r\n") + words(30) + QStringLiteral("\r\nlast");
        QTest::newRow("empty lines and a break at the end") << QStringLiteral("a\r\n\r\nb\r\n");
        QTest::newRow("typed line break") << QStringLiteral("ab") + QChar(QChar::LineSeparator) + words(20);
        QTest::newRow("one long word") << QString(300, u'w');
        QTest::newRow("empty note") << QString();
    }
    void linesAreTheDisplayedLines()
    {
        QFETCH(QString, text);
        NotesField field;
        QVERIFY(shown(field, {300, 600}, text));
        QAccessibleTextInterface* access = textOf(field);
        const DisplayedLines displayed(field);

        QStringList lines;
        QString whole;
        int top = INT_MIN;
        for (int start = 0, end = 0; lines.size() <= displayed.count(); start = end) {
            const QString line = access->textAtOffset(start, QAccessible::LineBoundary, &start, &end);
            QCOMPARE(start, whole.size());
            lines << QString(line).remove(u'\n');
            whole += line;
            for (int p = start; p < end; ++p) {
                int s = -1;
                int e = -1;
                access->textAtOffset(p, QAccessible::LineBoundary, &s, &e);
                QCOMPARE(QPoint(s, e), QPoint(start, end));
                QCOMPARE(access->characterRect(p).top(), access->characterRect(start).top());
            }
            QVERIFY(access->characterRect(start).top() > top);
            top = access->characterRect(start).top();
            if (end >= access->characterCount() && !line.endsWith(u'\n'))
                break; // the last line
        }
        QStringList expected;
        for (int i = 0; i < displayed.count(); ++i)
            expected << displayed.text(i);
        QCOMPARE(lines, expected);
        QCOMPARE(whole, access->text(0, access->characterCount()));
        QCOMPARE(whole,
                 field.text()
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                     .replace(QChar(QChar::LineSeparator), u'\n'));

        // Before the first line and after the last there is none.
        int s = -1;
        int e = -1;
        QCOMPARE(access->textBeforeOffset(0, QAccessible::LineBoundary, &s, &e), QString());
        QCOMPARE(access->textAfterOffset(access->characterCount(), QAccessible::LineBoundary, &s, &e), QString());
        if (expected.size() > 1) {
            QCOMPARE(access->textAfterOffset(0, QAccessible::LineBoundary, &s, &e).remove(u'\n'), expected.at(1));
            QCOMPARE(access->textBeforeOffset(s, QAccessible::LineBoundary, &s, &e).remove(u'\n'), expected.at(0));
        }
    }

    void wordsCharactersAndParagraphs_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<QString>("at");
        // "één woord\r\nnext": offsets count the paragraph break as one.
        QTest::newRow("word at its start") << 0 << int(QAccessible::WordBoundary) << "één";
        QTest::newRow("word in its middle") << 6 << int(QAccessible::WordBoundary) << "woord";
        QTest::newRow("word of the next paragraph") << 11 << int(QAccessible::WordBoundary) << "next";
        QTest::newRow("character with an accent") << 0 << int(QAccessible::CharBoundary) << "é";
        QTest::newRow("the paragraph break") << 9 << int(QAccessible::CharBoundary) << "\n";
        QTest::newRow("paragraph with its break") << 2 << int(QAccessible::ParagraphBoundary) << "één woord\n";
        QTest::newRow("last paragraph") << 12 << int(QAccessible::ParagraphBoundary) << "next";
        QTest::newRow("the whole text") << 5 << int(QAccessible::NoBoundary) << "één woord\nnext";
    }
    void wordsCharactersAndParagraphs()
    {
        QFETCH(int, offset);
        QFETCH(int, boundary);
        QFETCH(QString, at);
        NotesField field;
        field.setText(QStringLiteral("één woord\r\nnext"));
        int s = -1;
        int e = -1;
        QCOMPARE(textOf(field)->textAtOffset(offset, QAccessible::TextBoundaryType(boundary), &s, &e), at);
        QCOMPARE(textOf(field)->text(s, e), at);
    }

    // The name is the caption of the label that names the field; the caret
    // and the selection are the field's own, both ways.
    void nameCaretAndSelection()
    {
        QWidget window;
        auto* label = new QLabel(QStringLiteral("Aantek"), &window);
        auto* field = new NotesField(&window);
        label->setBuddy(field);
        field->setText(QStringLiteral("abc\r\ndef"));
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Aantek"));
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().multiLine);
        QVERIFY(iface->state().editable);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("abc\ndef"));

        QAccessibleTextInterface* access = iface->textInterface();
        access->setSelection(0, 1, 5);
        QCOMPARE(field->textCursor().selectedText(), QStringLiteral("bc") + QChar(QChar::ParagraphSeparator) + "d");
        QCOMPARE(access->selectionCount(), 1);
        int s = -1;
        int e = -1;
        access->selection(0, &s, &e);
        QCOMPARE(QPoint(s, e), QPoint(1, 5));
        access->removeSelection(0);
        QCOMPARE(access->selectionCount(), 0);
        access->setCursorPosition(6);
        QCOMPARE(field->textCursor().position(), 6);
        QCOMPARE(access->cursorPosition(), 6);
        access->setCursorPosition(99); // past the end: at the end
        QCOMPARE(access->cursorPosition(), 7);

        field->setReadOnly(true);
        QVERIFY(iface->state().readOnly);
        iface->editableTextInterface()->insertText(0, QStringLiteral("X"));
        QCOMPARE(field->text(), QStringLiteral("abc\r\ndef"));
    }

    // A change through the interface is made to the whole note, also while
    // the rest of a long note is still to be appended.
    void changesAreMadeToTheWholeNote()
    {
        const QString note = LargeNote::lines(1 << 20);
        NotesField field;
        field.setText(note);
        QVERIFY(field.isLoading());
        QAccessibleEditableTextInterface* edit = QAccessible::queryAccessibleInterface(&field)->editableTextInterface();
        edit->insertText(0, QStringLiteral("X"));
        QVERIFY(!field.isLoading());
        QCOMPARE(field.text(), QStringLiteral("X") + note);
        edit->replaceText(0, 1, QStringLiteral("YZ"));
        edit->deleteText(1, 2);
        QCOMPARE(field.text(), QStringLiteral("Y") + note);
    }

    // Scrolling to a range brings it into view and leaves the caret alone.
    void scrollToSubstringShowsTheRange()
    {
        NotesField field;
        QVERIFY(shown(field, {300, 200}, farParagraph(QStringLiteral("target"))));
        const int target = field.document()->findBlockByNumber(400).position();
        textOf(field)->scrollToSubstring(target, target + 6);
        QApplication::processEvents();
        QCOMPARE(field.textCursor().position(), 0);
        const QRect shown = field.viewport()->rect();
        QVERIFY(shown.contains(field.characterRect(target)));
        QVERIFY(shown.contains(field.characterRect(target + 5)));
        QCOMPARE(textOf(field)->offsetAtPoint(field.viewport()->mapToGlobal(field.characterRect(target + 2).center())),
                 target + 2);
    }
};

QTEST_MAIN(NotesFieldAccessTest)
#include "NotesFieldAccessTest.moc"
