#pragma once

#include <QAccessibleWidget>

class NotesField;

// What assistive tools learn of a notes field: its name (from the label whose
// buddy it is), its text, the caret and selection, and where each character
// and each displayed line stands on the screen, so that a magnifier can follow
// the caret and a screen reader can read line by line as the field wraps.
// Positions count the field's characters from 0, a line break as one.
class NotesFieldAccessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit NotesFieldAccessible(NotesField* field);

    // The factory that Qt asks for the interface of an object; registered by
    // the first notes field.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    // QAccessibleInterface
    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    NotesField* field() const;
    // offset within 0 to characterCount().
    int bounded(int offset) const;
    // The displayed line that holds offset, its line break included.
    void lineAround(int offset, int* startOffset, int* endOffset) const;
    // A character, word or sentence at offset, found within its paragraph.
    void unitAround(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const;
    void around(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const;
};
