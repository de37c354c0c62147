/*
 * Maps the field's wrapped screen lines to document positions by laying out one paragraph at a
 * time and reading the lines of its QTextLayout. linesOf is the core: it settles the wrap width,
 * forces the block's layout and turns each QTextLine into a Line record. count, findLine and
 * caretLine walk the paragraphs from the first, adding up their line counts. lineAt and the
 * paragraph functions touch only one block. Every replacement goes through replaceLine, which
 * selects exactly one line's characters and types over them.
 */
#include "toolkit/DisplayedLines.h"

#include "toolkit/NotesField.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

DisplayedLines::DisplayedLines(NotesField& field)
    : field_(field)
{
}

void DisplayedLines::settleWidth() const
{
    field_.ensurePolished();
    // A hidden field keeps a new size as a pending resize until it is shown;
    // the wrap width follows the size only once that resize is delivered. The
    // field's own resize places the viewport, so the viewport's comes second.
    for (QWidget* w : {static_cast<QWidget*>(&field_), field_.viewport()}) {
        if (!w->testAttribute(Qt::WA_PendingResizeEvent))
            continue;
        // The flag is cleared before the event is sent, so that Qt does not deliver the same
        // resize a second time when the widget is later shown.
        w->setAttribute(Qt::WA_PendingResizeEvent, false);
        // An empty old size makes the handler treat the current size as a new one.
        QResizeEvent resize(w->size(), QSize());
        QCoreApplication::sendEvent(w, &resize);
    }
}

QList<DisplayedLines::Line> DisplayedLines::linesOf(const QTextBlock& block) const
{
    // The document lays out a paragraph when it is asked for its place, and
    // that paragraph only.
    settleWidth();
    field_.document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    QList<Line> lines;
    const QString text = block.text();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine l = layout->lineAt(i);
        // start is relative to the paragraph, and blockPosition fixes that paragraph in the
        // document, so a Line is only valid until the document next changes.
        Line line{block.position(), l.textStart(), l.textLength()};
        // A line that ends at a typed line break (Shift+Enter) carries the
        // break as its last character.
        if (line.length > 0 && line.start + line.length <= text.size()
            && text.at(line.start + line.length - 1) == QChar::LineSeparator)
            --line.length;
        // For example, the text "ab", a LineSeparator and then "cd" gives a first line with start
        // 0 and length 3, stored with length 2, and a second line with start 3 and length 2.
        lines.append(line);
    }
    // A layout with no lines still yields one Line over the whole block, so every paragraph adds
    // at least one line and count() never drops below 1.
    if (lines.isEmpty())
        lines.append(Line{block.position(), 0, static_cast<int>(text.size())});
    return lines;
}

// Scans back from the last line to the first one whose start is at or before offset; index 0 is
// the floor. With starts 0, 10 and 20, offset 15 gives 1, offset 20 gives 2, and an offset past
// the end also gives 2.
int DisplayedLines::lineHolding(const QList<Line>& lines, int offset)
{
    int i = static_cast<int>(lines.size()) - 1;
    while (i > 0 && offset < lines.at(i).start)
        --i;
    return i;
}

bool DisplayedLines::findLine(int index, Line& line) const
{
    if (index < 0)
        return false;
    field_.finishLoading();
    int first = 0;
    for (QTextBlock b = field_.document()->begin(); b.isValid(); b = b.next()) {
        const QList<Line> lines = linesOf(b);
        if (index < first + lines.size()) {
            line = lines.at(index - first);
            return true;
        }
        first += static_cast<int>(lines.size());
    }
    return false;
}

int DisplayedLines::count() const
{
    field_.finishLoading();
    int count = 0;
    // Lays out every paragraph, so the cost grows with the length of the whole note.
    for (QTextBlock b = field_.document()->begin(); b.isValid(); b = b.next())
        count += static_cast<int>(linesOf(b).size());
    return count;
}

QString DisplayedLines::text(int index) const
{
    Line line;
    if (!findLine(index, line))
        return QString();
    // findBlock on the stored paragraph position finds the same paragraph again, because nothing
    // is edited between the lookup and this read.
    return field_.document()->findBlock(line.blockPosition).text().mid(line.start, line.length);
}

// The selection covers only the line's characters; any LineSeparator or paragraph break that ends
// the line lies outside it and survives.
void DisplayedLines::replaceLine(const Line& line, const QString& text)
{
    QTextCursor cursor(field_.document());
    cursor.setPosition(line.blockPosition + line.start);
    cursor.setPosition(line.blockPosition + line.start + line.length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void DisplayedLines::replace(int index, const QString& text)
{
    Line line;
    if (findLine(index, line))
        replaceLine(line, text);
}

int DisplayedLines::caretLine() const
{
    field_.finishLoading();
    // selectionStart is the lower end, whichever way the selection was dragged.
    const int position = field_.textCursor().selectionStart();
    const QTextBlock caretBlock = field_.document()->findBlock(position);
    int first = 0;
    // Adds up the lines of each paragraph before the caret's paragraph.
    for (QTextBlock b = field_.document()->begin(); b.isValid() && b != caretBlock; b = b.next())
        first += static_cast<int>(linesOf(b).size());
    // The caret's offset within its own paragraph picks out the line inside it.
    return first + lineHolding(linesOf(caretBlock), position - caretBlock.position());
}

QString DisplayedLines::caretLineText() const
{
    const Span line = lineAt(field_.textCursor().selectionStart());
    // line.start is a document position here, not an offset within the paragraph.
    const QTextBlock block = field_.document()->findBlock(line.start);
    return block.text().mid(line.start - block.position(), line.end - line.start);
}

DisplayedLines::Span DisplayedLines::lineAt(int position) const
{
    const QTextBlock block = field_.document()->findBlock(position);
    // A position outside the document gives the empty span {0, 0}.
    if (!block.isValid())
        return {};
    const QList<Line> lines = linesOf(block);
    const Line& line = lines.at(lineHolding(lines, position - block.position()));
    const int start = line.blockPosition + line.start;
    return {start, start + line.length};
}

int DisplayedLines::countInParagraph(int paragraph) const
{
    // Paragraphs are counted by block number, starting at 0.
    const QTextBlock b = field_.document()->findBlockByNumber(paragraph);
    return b.isValid() ? static_cast<int>(linesOf(b).size()) : 0;
}

QString DisplayedLines::textInParagraph(int paragraph, int line) const
{
    const QTextBlock b = field_.document()->findBlockByNumber(paragraph);
    if (!b.isValid() || line < 0)
        return QString();
    const QList<Line> lines = linesOf(b);
    // A line number past the paragraph's last line gives the empty text, the same as a missing
    // paragraph.
    if (line >= lines.size())
        return QString();
    return b.text().mid(lines.at(line).start, lines.at(line).length);
}

void DisplayedLines::replaceInParagraph(int paragraph, int line, const QString& text)
{
    field_.finishLoading();
    const QTextBlock b = field_.document()->findBlockByNumber(paragraph);
    if (!b.isValid() || line < 0)
        return;
    const QList<Line> lines = linesOf(b);
    if (line < lines.size())
        replaceLine(lines.at(line), text);
}
