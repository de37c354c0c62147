#include "app/RichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

RichEdit::RichEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
}

QString RichEdit::text() const
{
    // The raw text keeps non-breaking spaces as typed; only the document's
    // paragraph and line separators become CR LF.
    QString t = document()->toRawText();
    t.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    t.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return t;
}

void RichEdit::setText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    setPlainText(t);
}

void RichEdit::ensureLayout() const
{
    auto* self = const_cast<RichEdit*>(this);
    self->ensurePolished();
    // A hidden field keeps a new size as a pending resize until it is shown;
    // the wrap width follows the size only once that resize is delivered.
    if (testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resize(size(), QSize());
        QCoreApplication::sendEvent(self, &resize);
        self->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    if (viewport()->testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resize(viewport()->size(), QSize());
        QCoreApplication::sendEvent(viewport(), &resize);
        viewport()->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    // The document lays itself out lazily; asking for the last paragraph's
    // place lays out everything before it.
    const QTextDocument* doc = document();
    doc->documentLayout()->blockBoundingRect(doc->lastBlock());
}

QList<RichEdit::Line> RichEdit::linesOf(const QTextBlock& block)
{
    QList<Line> lines;
    const QString text = block.text();
    const QTextLayout* layout = block.layout();
    const int count = layout ? layout->lineCount() : 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine l = layout->lineAt(i);
        Line line{block.position(), l.textStart(), l.textLength()};
        // A line that ends at a typed line break (Shift+Enter) carries the
        // break as its last character.
        if (line.length > 0 && line.start + line.length <= text.size()
            && text.at(line.start + line.length - 1) == QChar::LineSeparator)
            --line.length;
        lines.append(line);
    }
    if (lines.isEmpty())
        lines.append(Line{block.position(), 0, static_cast<int>(text.size())});
    return lines;
}

int RichEdit::lineCountOf(const QTextBlock& block)
{
    const QTextLayout* layout = block.layout();
    return layout ? std::max(layout->lineCount(), 1) : 1;
}

bool RichEdit::findLine(int index, Line& line) const
{
    if (index < 0)
        return false;
    ensureLayout();
    int first = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const int count = lineCountOf(b);
        if (index < first + count) {
            line = linesOf(b).at(index - first);
            return true;
        }
        first += count;
    }
    return false;
}

int RichEdit::displayedLineCount() const
{
    ensureLayout();
    int count = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        count += lineCountOf(b);
    return count;
}

QString RichEdit::displayedLine(int index) const
{
    Line line;
    if (!findLine(index, line))
        return QString();
    return document()->findBlock(line.blockPosition).text().mid(line.start, line.length);
}

void RichEdit::replaceDisplayedLine(int index, const QString& text)
{
    Line line;
    if (!findLine(index, line))
        return;
    QTextCursor cursor(document());
    cursor.setPosition(line.blockPosition + line.start);
    cursor.setPosition(line.blockPosition + line.start + line.length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

int RichEdit::caretLine() const
{
    ensureLayout();
    const int position = textCursor().selectionStart();
    int first = 0;
    QTextBlock b = document()->begin();
    for (; b.isValid() && b.next().isValid() && position >= b.next().position(); b = b.next())
        first += lineCountOf(b);
    const QList<Line> lines = linesOf(b);
    const int offset = position - b.position();
    // The line whose characters hold the position; the position after the
    // last character belongs to the last line.
    int i = static_cast<int>(lines.size()) - 1;
    while (i > 0 && offset < lines.at(i).start)
        --i;
    return first + i;
}

void RichEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void RichEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    const QWidget* next = QApplication::focusWidget();
    if (event->reason() != Qt::PopupFocusReason && next && next != this && next->window() == window())
        emit exited();
}
