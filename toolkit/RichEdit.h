#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>

class QTextBlock;

// A multi-line text field with word wrap. Its value is its whole text, lines
// joined by CR LF as stored in the database; text set with CR LF, LF or a lone
// CR shows the same, without stray characters.
//
// Besides the whole text it offers the lines as the field displays them: with
// word wrap a paragraph wider than the field spans several displayed lines,
// each a line of its own, numbered from 0 over the whole text. A displayed
// line's text never includes its line break.
//
// Notes of megabytes. The field holds plain text and lays a paragraph out only
// when it is painted or asked for, so its cost follows what is looked at, not
// the length of the note. Its vertical scroll bar is always shown, so that the
// wrap width follows the field's size alone: a paragraph's displayed lines are
// known without laying out any other, and they are the same hidden or shown.
//
// Putting a long value into the field costs time in proportion to its length,
// so setText shows a value progressively: the first part at once, the rest
// appended from the event loop in parts, with undo off until the last part is
// in. Every part ends before a line break, so each paragraph in the field is
// whole. While parts are pending:
// - text() is the whole value, exactly as after the load: the field's text
//   followed by what is still pending;
// - a key press, input-method text, a paste or drop and the context menu load
//   the rest first, and so does every change through the functions below: the
//   user and the program always change the whole note;
// - the functions that number displayed lines over the whole text load the
//   rest first; the caret's line and a paragraph's lines need only that
//   paragraph, which is whole;
// - setText drops what is pending; a caret at the end of the field stays
//   where it is while parts are appended.
class RichEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RichEdit(QWidget* parent = nullptr);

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

    // The number of displayed lines; at least 1, an empty field shows one line.
    // Loads the rest of the value first.
    int displayedLineCount() const;
    // The text of displayed line index; the empty text outside 0 to count - 1.
    // Loads the rest of the value first.
    QString displayedLine(int index) const;
    // Replaces the characters of displayed line index, and only those, by text;
    // the line break after it stays. Nothing happens outside 0 to count - 1.
    // The field wraps the changed paragraph anew, so the lines after it may
    // change too. Loads the rest of the value first.
    void replaceDisplayedLine(int index, const QString& text);
    // The displayed line that holds the caret, or with a selection the line
    // where the selection begins. Loads the rest of the value first.
    int caretLine() const;
    // The text of the displayed line that caretLine() names. Lays out only the
    // caret's paragraph; loads nothing.
    QString caretDisplayedLine() const;

    // The numbers of the paragraphs (0 for the first) whose text holds c, in
    // order. Loads the rest of the value first only when what is pending holds c.
    QList<int> paragraphsHolding(QChar c) const;
    // The number of displayed lines of paragraph (at least 1), or 0 for a
    // paragraph the field does not hold. Lays out only that paragraph.
    int paragraphLineCount(int paragraph) const;
    // The text of displayed line line of paragraph; the empty text for a line
    // or paragraph the field does not hold. Lays out only that paragraph.
    QString paragraphLine(int paragraph, int line) const;
    // Replaces the characters of displayed line line of paragraph, and only
    // those, by text, as replaceDisplayedLine does; nothing happens for a line
    // or paragraph the field does not hold. Loads the rest of the value first.
    void replaceParagraphLine(int paragraph, int line, const QString& text);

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
    // A displayed line: its paragraph and its characters in that paragraph.
    struct Line {
        int blockPosition = 0; // document position of the paragraph
        int start = 0;         // first character, relative to the paragraph
        int length = 0;        // characters, without a line break
    };

    // Gives the field the wrap width of its current size, also while it is
    // hidden or was never shown.
    void settleWidth() const;
    // The lines of block as the field lays it out for its current width; a
    // paragraph shows at least one line.
    QList<Line> linesOf(const QTextBlock& block) const;
    bool findLine(int index, Line& line) const;
    void replaceLine(const Line& line, const QString& text);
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
