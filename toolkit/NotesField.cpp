#include "toolkit/NotesField.h"

#include "toolkit/NotesFieldAccessible.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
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

NotesField::NotesField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The vertical scroll bar stays, so that the wrap width follows the
    // field's size alone and never the length of the note.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Assistive tools learn from the field where each character and line
    // stands; the first field tells Qt so.
    static const bool accessible = [] {
        QAccessible::installFactory(&NotesFieldAccessible::create);
        return true;
    }();
    Q_UNUSED(accessible);
    loader_.setInterval(0);
    connect(&loader_, &QTimer::timeout, this, [this] { appendPending(kPart); });
}

QString NotesField::text() const
{
    // The raw text keeps non-breaking spaces as typed; only the line breaks
    // become CR LF.
    const QString shown = document()->toRawText();
    const QStringView rest = isLoading() ? QStringView(pending_).sliced(loaded_) : QStringView();
    QString value(shown.size() + rest.size() + countBreaks(shown) + countBreaks(rest), Qt::Uninitialized);
    appendAsValue(appendAsValue(value.data(), shown), rest);
    return value;
}

void NotesField::setText(const QString& text)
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

bool NotesField::isLoading() const
{
    return loaded_ < pending_.size();
}

void NotesField::finishLoading()
{
    if (isLoading())
        appendPending(pending_.size());
}

void NotesField::appendPending(qsizetype size)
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

void NotesField::stopLoading()
{
    loader_.stop();
    if (pending_.isNull())
        return;
    pending_ = QString();
    loaded_ = 0;
    setUndoRedoEnabled(undoAfterLoading_);
}

QList<int> NotesField::paragraphsHolding(QChar c) const
{
    if (isLoading() && QStringView(pending_).sliced(loaded_).contains(c))
        const_cast<NotesField*>(this)->finishLoading();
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

qreal NotesField::blockTop(const QTextBlock& block) const
{
    // The view paints from its first visible paragraph down, each paragraph
    // as high as the layout makes it; the same sum, taken up or down from
    // there, places any other.
    const QAbstractTextDocumentLayout* layout = document()->documentLayout();
    QTextBlock b = firstVisibleBlock();
    qreal top = contentOffset().y();
    if (block.blockNumber() >= b.blockNumber()) {
        for (; b.isValid() && b != block; b = b.next())
            top += layout->blockBoundingRect(b).height();
    } else {
        for (b = b.previous(); b.isValid(); b = b.previous()) {
            top -= layout->blockBoundingRect(b).height();
            if (b == block)
                break;
        }
    }
    return top;
}

QRect NotesField::characterRect(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (position < 0 || !block.isValid())
        return {};
    const qreal top = blockTop(block); // lays out the paragraphs on the way
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const int offset = position - block.position();
    const QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid())
        return {};
    const qreal left = line.cursorToX(offset);
    // The next character's edge, where it stands on the same line; a
    // right-to-left character lies left of its own edge.
    const bool holdsCharacter = offset < line.textStart() + line.textLength() && offset < block.length() - 1;
    const qreal right = holdsCharacter ? line.cursorToX(offset + 1) : left;
    const qreal x = std::min(left, right) + contentOffset().x() + layout->position().x();
    const qreal y = top + layout->position().y() + line.y();
    // Rounded as the field rounds its caret, so that a character starts
    // where the caret before it is drawn.
    const int l = qRound(x);
    const int r = std::max(qRound(x + std::abs(right - left)), l + cursorWidth());
    return {l, qRound(y), r - l, qRound(line.height())};
}

void NotesField::scrollToCharacters(int start, int end)
{
    // Putting the caret at each end scrolls the view to it; the caret then
    // goes back, and the view stays where the last end left it.
    const QTextCursor caret = textCursor();
    for (const int position : {end, start}) {
        QTextCursor at(document());
        at.setPosition(std::clamp(position, 0, document()->characterCount() - 1));
        setTextCursor(at);
        ensureCursorVisible();
    }
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    setTextCursor(caret);
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void NotesField::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void NotesField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    const QWidget* next = QApplication::focusWidget();
    if (event->reason() != Qt::PopupFocusReason && next && next != this && next->window() == window())
        emit exited();
}

void NotesField::keyPressEvent(QKeyEvent* event)
{
    finishLoading();
    QPlainTextEdit::keyPressEvent(event);
}

void NotesField::inputMethodEvent(QInputMethodEvent* event)
{
    finishLoading();
    QPlainTextEdit::inputMethodEvent(event);
}

void NotesField::contextMenuEvent(QContextMenuEvent* event)
{
    finishLoading();
    QPlainTextEdit::contextMenuEvent(event);
}

void NotesField::insertFromMimeData(const QMimeData* source)
{
    finishLoading();
    QPlainTextEdit::insertFromMimeData(source);
}
