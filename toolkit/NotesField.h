#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QRect>
#include <QString>
#include <QTimer>

class QTextBlock;

// A multi-line plain-text field with word wrap for notes. Its value is its
// whole text, lines joined by CR LF as stored in the database; text set with
// CR LF, LF or a lone CR shows the same, without stray characters.
//
// Notes of megabytes. The field holds plain text and lays a paragraph out only
// when it is painted or asked for, so its cost follows what is looked at, not
// the length of the note. Its vertical scroll bar is always shown, so that the
// wrap width follows the field's size alone: a paragraph's displayed lines are
// known without laying out any other, and they are the same hidden or shown
// (DisplayedLines numbers them).
//
// Putting a long value into the field costs time in proportion to its length,
// so setText shows a value progressively: the first part at once, the rest
// appended from the event loop in parts, with undo off until the last part is
// in. Every part ends before a line break, so each paragraph in the field is
// whole. While parts are pending:
// - text() is the whole value, exactly as after the load: the field's text
//   followed by what is still pending;
// - a key press, input-method text, a paste or drop and the context menu load
//   the rest first: the user always changes the whole note;
// - setText drops what is pending; a caret at the end of the field stays
//   where it is while parts are appended.
class NotesField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit NotesField(QWidget* parent = nullptr);

    // The whole value, lines joined by CR LF, also while parts are pending.
    QString text() const;
    // Replaces the value by text, dropping whatever of the previous value was
    // still pending. A value longer than one part is shown progressively.
    void setText(const QString& text);
    // True while part of the value is still to be appended to the field.
    bool isLoading() const;
    // Appends at once whatever of the value is still pending; nothing when
    // nothing is.
    void finishLoading();

    // The numbers of the paragraphs (0 for the first) whose text holds c, in
    // order. Loads the rest of the value first only when what is pending holds c.
    QList<int> paragraphsHolding(QChar c) const;

    // Where the character at document position stands in the field's
    // viewport: its left edge and width, and the top and height of its
    // displayed line; a position that holds no character (a line break, the
    // end) is as narrow as the caret. True also for a character scrolled out
    // of view: the paragraphs between it and the view are laid out to find
    // it. Empty for a position outside the text.
    QRect characterRect(int position) const;
    // Scrolls the view so that the characters from start to end show, as
    // many as fit, the first of them certainly; the caret stays where it is.
    void scrollToCharacters(int start, int end);

signals:
    // After a double-click has been handled: the word under the pointer is
    // selected by then.
    void doubleClicked();
    // The input focus moved from the field to another control of its window.
    // Leaving the window or opening the field's context menu is no exit.
    void exited();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The top of block in the viewport, above or below the view as it lies.
    qreal blockTop(const QTextBlock& block) const;
    // Appends the pending text up to the first line break at or after about
    // size characters, or to its end.
    void appendPending(qsizetype size);
    // Stops showing a value progressively; drops what is pending.
    void stopLoading();

    QString pending_;      // while loading: the whole value, line breaks as LF
    qsizetype loaded_ = 0; // while loading: the characters of pending_ in the field
    bool undoAfterLoading_ = true;
    QTimer loader_;
};
