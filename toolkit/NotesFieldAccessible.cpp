/*
 * Exposes a NotesField to assistive tools through Qt's text and editable-text interfaces. Offsets
 * coming in are mostly clamped by bounded() to 0 to characterCount(), which leaves out the extra
 * character that QTextDocument keeps after the last paragraph. Text, caret and selection are read
 * straight from the field's document and text cursor, so while parts are still pending the value
 * reported is only what the field holds so far. Lines come from DisplayedLines, so they follow the
 * wrapping on screen; characters, words and sentences are found with QTextBoundaryFinder inside
 * one paragraph, and textBeforeOffset and textAfterOffset step from the unit at an offset to its
 * neighbour through around().
 */
#include "toolkit/NotesFieldAccessible.h"

#include "toolkit/DisplayedLines.h"
#include "toolkit/NotesField.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

NotesFieldAccessible::NotesFieldAccessible(NotesField* field)
    : QAccessibleWidget(field, QAccessible::EditableText)
{
}

// The interface is made only when the class name is exactly NotesField's and the object casts to
// it; for anything else this returns nullptr.
QAccessibleInterface* NotesFieldAccessible::create(const QString& className, QObject* object)
{
    if (className == QLatin1String(NotesField::staticMetaObject.className()))
        if (auto* field = qobject_cast<NotesField*>(object))
            return new NotesFieldAccessible(field);
    return nullptr;
}

NotesField* NotesFieldAccessible::field() const
{
    // The widget is always the NotesField given to the constructor, so the cast needs no check.
    return static_cast<NotesField*>(widget());
}

// Hands out the two text interfaces this class inherits; every other type is answered by the base
// class.
void* NotesFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State NotesFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    // readOnly and editable are exclusive here: a field is reported as one or the other, never
    // both.
    if (field()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    return state;
}

QString NotesFieldAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return text(0, characterCount());
    return QAccessibleWidget::text(type);
}

void NotesFieldAccessible::setText(QAccessible::Text type, const QString& text)
{
    if (type != QAccessible::Value) {
        QAccessibleWidget::setText(type, text);
        return;
    }
    // Goes through the field's own setText, so a long value is shown progressively and whatever
    // was pending is dropped; a read-only field ignores the request.
    if (!field()->isReadOnly())
        field()->setText(text);
}

int NotesFieldAccessible::bounded(int offset) const
{
    // With characterCount() at 10, an offset of -3 becomes 0 and one of 15 becomes 10.
    return std::clamp(offset, 0, characterCount());
}

void NotesFieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = 0;
    *endOffset = 0;
    const QTextCursor cursor = field()->textCursor();
    // Only index 0 exists, and only while text is selected; every other case leaves both offsets
    // at 0.
    if (selectionIndex == 0 && cursor.hasSelection()) {
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
}

int NotesFieldAccessible::selectionCount() const
{
    return field()->textCursor().hasSelection() ? 1 : 0;
}

void NotesFieldAccessible::addSelection(int startOffset, int endOffset)
{
    // The field has one selection; a new one takes its place.
    setSelection(0, startOffset, endOffset);
}

void NotesFieldAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = field()->textCursor();
    cursor.clearSelection();
    field()->setTextCursor(cursor);
}

void NotesFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = field()->textCursor();
    cursor.setPosition(bounded(startOffset));
    // The anchor goes to startOffset and the caret to endOffset, so a start greater than the end
    // gives a selection made backwards with the caret at its start.
    cursor.setPosition(bounded(endOffset), QTextCursor::KeepAnchor);
    field()->setTextCursor(cursor);
}

int NotesFieldAccessible::cursorPosition() const
{
    return field()->textCursor().position();
}

void NotesFieldAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = field()->textCursor();
    cursor.setPosition(bounded(position));
    field()->setTextCursor(cursor);
}

QString NotesFieldAccessible::text(int startOffset, int endOffset) const
{
    // A cursor of its own reads the range without moving the field's caret or selection.
    QTextCursor cursor(field()->document());
    cursor.setPosition(bounded(startOffset));
    cursor.setPosition(bounded(endOffset), QTextCursor::KeepAnchor);
    // Every line break, typed or between paragraphs, reads as one LF.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

int NotesFieldAccessible::characterCount() const
{
    // For the text "ab" the document counts 3 characters and 2 are reported; an empty field
    // reports 0.
    return field()->document()->characterCount() - 1;
}

void NotesFieldAccessible::lineAround(int offset, int* startOffset, int* endOffset) const
{
    const DisplayedLines::Span line = DisplayedLines(*field()).lineAt(offset);
    const QTextBlock block = field()->document()->findBlock(line.start);
    // The position of the paragraph's break, which is the end of its text. For the paragraphs "ab"
    // and "cd" the first line spans 0 to 2, paragraphEnd is 2 and a paragraph follows, so it ends
    // at 3; the second spans 3 to 5 and ends there because nothing follows.
    const int paragraphEnd = block.position() + block.length() - 1;
    // The line break that ends a line belongs to it, so that the lines,
    // read one after the other, give the whole text.
    const bool typedBreak
        = line.end < paragraphEnd && block.text().at(line.end - block.position()) == QChar::LineSeparator;
    const bool paragraphBreak = line.end == paragraphEnd && block.next().isValid();
    *startOffset = line.start;
    *endOffset = line.end + (typedBreak || paragraphBreak ? 1 : 0);
}

void NotesFieldAccessible::unitAround(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                      int* endOffset) const
{
    const QTextBlock block = field()->document()->findBlock(offset);
    const QString text = block.text();
    const int inParagraph = offset - block.position();
    // With the paragraphs "ab" and "cd", offset 2 gives 2 to 3 and offset 5, the end, gives 5 to
    // 5.
    if (inParagraph >= text.size()) {
        // A paragraph's break is a unit of its own; the end of the text is none.
        *startOffset = offset;
        *endOffset = std::min(offset + 1, characterCount());
        return;
    }
    // Every other type, CharBoundary among them, uses graphemes, so a character with combining
    // marks is read as one unit.
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    if (boundaryType == QAccessible::WordBoundary)
        type = QTextBoundaryFinder::Word;
    else if (boundaryType == QAccessible::SentenceBoundary)
        type = QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(inParagraph);
    // An offset already on a boundary starts the unit there; otherwise the search steps back, and
    // a result of -1 is turned into 0 below.
    qsizetype start = finder.isAtBoundary() ? inParagraph : finder.toPreviousBoundary();
    // toPreviousBoundary moved the finder, so it is put back before the forward search; -1 from
    // that search becomes the paragraph's end.
    finder.setPosition(inParagraph);
    qsizetype end = finder.toNextBoundary();
    start = start < 0 ? 0 : start;
    end = end < 0 ? text.size() : end;
    *startOffset = block.position() + static_cast<int>(start);
    *endOffset = block.position() + static_cast<int>(end);
}

void NotesFieldAccessible::around(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                  int* endOffset) const
{
    offset = bounded(offset);
    switch (boundaryType) {
    case QAccessible::LineBoundary:
        lineAround(offset, startOffset, endOffset);
        return;
    case QAccessible::ParagraphBoundary: {
        const QTextBlock block = field()->document()->findBlock(offset);
        *startOffset = block.position();
        *endOffset = std::min(block.position() + block.length(), characterCount());
        return;
    }
    case QAccessible::NoBoundary:
        *startOffset = 0;
        *endOffset = characterCount();
        return;
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        unitAround(offset, boundaryType, startOffset, endOffset);
        return;
    }
}

QString NotesFieldAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const
{
    around(offset, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

QString NotesFieldAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                               int* endOffset) const
{
    around(offset, boundaryType, startOffset, endOffset);
    // The unit at offset starts the text, so nothing comes before it: an empty span at 0.
    if (*startOffset == 0) {
        *endOffset = 0;
        return {};
    }
    // The unit before is the one holding the character just before this unit's start.
    return textAtOffset(*startOffset - 1, boundaryType, startOffset, endOffset);
}

QString NotesFieldAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                              int* endOffset) const
{
    around(offset, boundaryType, startOffset, endOffset);
    // The unit at offset reaches the end of the text, so nothing follows it: an empty span at the
    // end.
    if (*endOffset >= characterCount()) {
        *startOffset = characterCount();
        *endOffset = characterCount();
        return {};
    }
    // The unit after is the one that starts where this unit ends.
    return textAtOffset(*endOffset, boundaryType, startOffset, endOffset);
}

QRect NotesFieldAccessible::characterRect(int offset) const
{
    QRect rect = field()->characterRect(offset);
    // The field gives viewport coordinates; they are moved to the screen. An empty rectangle, for
    // a position outside the text, is passed on unchanged.
    if (rect.isValid())
        rect.moveTopLeft(field()->viewport()->mapToGlobal(rect.topLeft()));
    return rect;
}

int NotesFieldAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint inView = field()->viewport()->mapFromGlobal(point);
    // A point on the screen outside the viewport, on the scroll bar or beyond the field, gives -1
    // rather than the nearest character.
    if (!field()->viewport()->rect().contains(inView))
        return -1;
    return field()->cursorForPosition(inView).position();
}

void NotesFieldAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // Offsets are clamped before they reach the field.
    field()->scrollToCharacters(bounded(startIndex), bounded(endIndex));
}

QString NotesFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Plain text: one font and colour throughout, nothing to tell.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void NotesFieldAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void NotesFieldAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

// Deleting is replacing with nothing and inserting is replacing an empty range, so every edit from
// assistive tools goes through here.
void NotesFieldAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    if (field()->isReadOnly())
        return;
    // A change is made to the whole note, as the user's own are.
    field()->finishLoading();
    QTextCursor cursor(field()->document());
    cursor.setPosition(bounded(startOffset));
    cursor.setPosition(bounded(endOffset), QTextCursor::KeepAnchor);
    cursor.insertText(text);
}
