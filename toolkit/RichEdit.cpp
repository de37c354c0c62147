#include "toolkit/RichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <utility>

namespace {

// The first part of a value that setText shows at once, and the parts that
// follow from the event loop, in characters; each part runs on to the next
// line break. A part of this size takes the field some milliseconds.
constexpr qsizetype kFirstPart = qsizetype(1) << 16;
constexpr qsizetype kPart = qsizetype(1) << 18;

bool isParagraphBreak(char16_t c)
{
    // The characters that the document turns into a paragraph break of its
    // own, besides CR and LF: the paragraph separator and the two marks of a
    // frame's begin and end.
    return c == u'\n' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// text with every line break as one LF: CR LF, a lone CR and every other
// character that the document takes as a paragraph break. The document holds
// the result exactly as it would hold text.
QString lineBreaksAsLf(const QString& text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar* o = out.data();
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c == u'\r') {
            if (p + 1 < end && p[1] == u'\n')
                ++p;
            *o++ = u'\n';
        } else {
            *o++ = isParagraphBreak(c) ? QChar(u'\n') : *p;
        }
    }
    out.truncate(o - out.constData());
    return out;
}

bool isValueBreak(char16_t c)
{
    // The document's paragraph separator, a typed line break (Shift+Enter) and
    // a pending LF all stand for a line break of the value.
    return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

qsizetype countBreaks(QStringView s)
{
    qsizetype n = 0;
    for (const QChar c : s)
        n += isValueBreak(c.unicode()) ? 1 : 0;
    return n;
}

// Appends s to o with every line break as CR LF; returns the end of what it wrote.
QChar* appendAsValue(QChar* o, QStringView s)
{
    for (const QChar c : s) {
        if (isValueBreak(c.unicode())) {
            *o++ = u'\r';
            *o++ = u'\n';
        } else {
            *o++ = c;
        }
    }
    return o;
}

// The end of the part of value that starts at from: the first line break at or
// after from + size, or the end of value.
qsizetype partEnd(const QString& value, qsizetype from, qsizetype size)
{
    if (value.size() - from <= size)
        return value.size();
    const qsizetype lf = value.indexOf(u'\n', from + size);
    return lf < 0 ? value.size() : lf;
}

} // namespace

RichEdit::RichEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The vertical scroll bar stays, so that the wrap width follows the
    // field's size alone and never the length of the note.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    loader_.setInterval(0);
    connect(&loader_, &QTimer::timeout, this, [this] { appendPending(kPart); });
}

QString RichEdit::text() const
{
    // The raw text keeps non-breaking spaces as typed; only the line breaks
    // become CR LF.
    const QString shown = document()->toRawText();
    const QStringView rest = isLoading() ? QStringView(pending_).sliced(loaded_) : QStringView();
    QString value(shown.size() + rest.size() + countBreaks(shown) + countBreaks(rest), Qt::Uninitialized);
    appendAsValue(appendAsValue(value.data(), shown), rest);
    return value;
}

void RichEdit::setText(const QString& text)
{
    stopLoading();
    QString value = lineBreaksAsLf(text);
    const qsizetype first = partEnd(value, 0, kFirstPart);
    if (first == value.size()) {
        setPlainText(value);
        return;
    }
    setPlainText(value.first(first));
    pending_ = std::move(value);
    loaded_ = first;
    // Undoing must never take a part of the value out again.
    undoAfterLoading_ = isUndoRedoEnabled();
    setUndoRedoEnabled(false);
    loader_.start();
}

bool RichEdit::isLoading() const
{
    return loaded_ < pending_.size();
}

void RichEdit::finishLoading()
{
    if (isLoading())
        appendPending(pending_.size());
}

void RichEdit::appendPending(qsizetype size)
{
    if (!isLoading())
        return;
    const qsizetype end = partEnd(pending_, loaded_, size);
    QTextDocument* doc = document();
    // A caret at the end would move along with the text appended there; it
    // stays where the user put it.
    const QTextCursor caret = textCursor();
    const int anchor = caret.anchor();
    const int position = caret.position();
    const int last = doc->characterCount() - 1;
    const bool modified = doc->isModified();

    QTextCursor at(doc);
    at.movePosition(QTextCursor::End);
    at.insertText(pending_.sliced(loaded_, end - loaded_));
    loaded_ = end;
    doc->setModified(modified);
    if (anchor == last || position == last) {
        // Putting the caret back scrolls to it; the view stays where it was.
        const int top = verticalScrollBar()->value();
        QTextCursor kept(doc);
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(kept);
        verticalScrollBar()->setValue(top);
    }
    if (!isLoading())
        stopLoading();
}

void RichEdit::stopLoading()
{
    loader_.stop();
    if (pending_.isNull())
        return;
    pending_ = QString();
    loaded_ = 0;
    setUndoRedoEnabled(undoAfterLoading_);
}

void RichEdit::settleWidth() const
{
    auto* self = const_cast<RichEdit*>(this);
    self->ensurePolished();
    // A hidden field keeps a new size as a pending resize until it is shown;
    // the wrap width follows the size only once that resize is delivered. The
    // field's own resize places the viewport, so the viewport's comes second.
    for (QWidget* w : {static_cast<QWidget*>(self), viewport()}) {
        if (!w->testAttribute(Qt::WA_PendingResizeEvent))
            continue;
        w->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(w->size(), QSize());
        QCoreApplication::sendEvent(w, &resize);
    }
}

QList<RichEdit::Line> RichEdit::linesOf(const QTextBlock& block) const
{
    // The document lays out a paragraph when it is asked for its place, and
    // that paragraph only.
    settleWidth();
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    QList<Line> lines;
    const QString text = block.text();
    for (int i = 0; i < layout->lineCount(); ++i) {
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

namespace {

// The line of lines whose characters hold offset in their paragraph; the
// offset after the last character belongs to the last line.
template <class Lines>
int lineHolding(const Lines& lines, int offset)
{
    int i = static_cast<int>(lines.size()) - 1;
    while (i > 0 && offset < lines.at(i).start)
        --i;
    return i;
}

} // namespace

bool RichEdit::findLine(int index, Line& line) const
{
    if (index < 0)
        return false;
    const_cast<RichEdit*>(this)->finishLoading();
    int first = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        const QList<Line> lines = linesOf(b);
        if (index < first + lines.size()) {
            line = lines.at(index - first);
            return true;
        }
        first += static_cast<int>(lines.size());
    }
    return false;
}

int RichEdit::displayedLineCount() const
{
    const_cast<RichEdit*>(this)->finishLoading();
    int count = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        count += static_cast<int>(linesOf(b).size());
    return count;
}

QString RichEdit::displayedLine(int index) const
{
    Line line;
    if (!findLine(index, line))
        return QString();
    return document()->findBlock(line.blockPosition).text().mid(line.start, line.length);
}

void RichEdit::replaceLine(const Line& line, const QString& text)
{
    QTextCursor cursor(document());
    cursor.setPosition(line.blockPosition + line.start);
    cursor.setPosition(line.blockPosition + line.start + line.length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void RichEdit::replaceDisplayedLine(int index, const QString& text)
{
    Line line;
    if (findLine(index, line))
        replaceLine(line, text);
}

int RichEdit::caretLine() const
{
    const_cast<RichEdit*>(this)->finishLoading();
    const int position = textCursor().selectionStart();
    const QTextBlock caretBlock = document()->findBlock(position);
    int first = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && b != caretBlock; b = b.next())
        first += static_cast<int>(linesOf(b).size());
    return first + lineHolding(linesOf(caretBlock), position - caretBlock.position());
}

QString RichEdit::caretDisplayedLine() const
{
    const int position = textCursor().selectionStart();
    const QTextBlock block = document()->findBlock(position);
    const QList<Line> lines = linesOf(block);
    const Line& line = lines.at(lineHolding(lines, position - block.position()));
    return block.text().mid(line.start, line.length);
}

QList<int> RichEdit::paragraphsHolding(QChar c) const
{
    if (isLoading() && QStringView(pending_).sliced(loaded_).contains(c))
        const_cast<RichEdit*>(this)->finishLoading();
    // Positions in the raw text are positions in the document.
    const QString raw = document()->toRawText();
    QList<int> paragraphs;
    for (qsizetype i = raw.indexOf(c); i >= 0;) {
        const QTextBlock b = document()->findBlock(static_cast<int>(i));
        paragraphs.append(b.blockNumber());
        i = raw.indexOf(c, b.position() + b.length());
    }
    return paragraphs;
}

int RichEdit::paragraphLineCount(int paragraph) const
{
    const QTextBlock b = document()->findBlockByNumber(paragraph);
    return b.isValid() ? static_cast<int>(linesOf(b).size()) : 0;
}

QString RichEdit::paragraphLine(int paragraph, int line) const
{
    const QTextBlock b = document()->findBlockByNumber(paragraph);
    if (!b.isValid() || line < 0)
        return QString();
    const QList<Line> lines = linesOf(b);
    if (line >= lines.size())
        return QString();
    return b.text().mid(lines.at(line).start, lines.at(line).length);
}

void RichEdit::replaceParagraphLine(int paragraph, int line, const QString& text)
{
    finishLoading();
    const QTextBlock b = document()->findBlockByNumber(paragraph);
    if (!b.isValid() || line < 0)
        return;
    const QList<Line> lines = linesOf(b);
    if (line < lines.size())
        replaceLine(lines.at(line), text);
}

void RichEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void RichEdit::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    const QWidget* next = QApplication::focusWidget();
    if (event->reason() != Qt::PopupFocusReason && next && next != this && next->window() == window())
        emit exited();
}

void RichEdit::keyPressEvent(QKeyEvent* event)
{
    finishLoading();
    QPlainTextEdit::keyPressEvent(event);
}

void RichEdit::inputMethodEvent(QInputMethodEvent* event)
{
    finishLoading();
    QPlainTextEdit::inputMethodEvent(event);
}

void RichEdit::contextMenuEvent(QContextMenuEvent* event)
{
    finishLoading();
    QPlainTextEdit::contextMenuEvent(event);
}

void RichEdit::insertFromMimeData(const QMimeData* source)
{
    finishLoading();
    QPlainTextEdit::insertFromMimeData(source);
}
