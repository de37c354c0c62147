#pragma once

#include <QString>
#include <QTextEdit>

class QTextBlock;

// A multi-line text field with word wrap. Its value is its whole text, lines
// joined by CR LF as stored in the database; text set with CR LF, LF or a lone
// CR shows the same, without stray characters.
//
// Besides the whole text it offers the lines as the field displays them: with
// word wrap a paragraph wider than the field spans several displayed lines,
// each a line of its own, numbered from 0 over the whole text. A displayed
// line's text never includes its line break.
class RichEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit RichEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    // The number of displayed lines; at least 1, an empty field shows one line.
    int displayedLineCount() const;
    // The text of displayed line index; the empty text outside 0 to count - 1.
    QString displayedLine(int index) const;
    // Replaces the characters of displayed line index, and only those, by text;
    // the line break after it stays. Nothing happens outside 0 to count - 1.
    // The field wraps the changed paragraph anew, so the lines after it may
    // change too.
    void replaceDisplayedLine(int index, const QString& text);
    // The displayed line that holds the caret, or with a selection the line
    // where the selection begins.
    int caretLine() const;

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

private:
    // A displayed line: its paragraph and its characters in that paragraph.
    struct Line {
        int blockPosition = 0;  // document position of the paragraph
        int start = 0;          // first character, relative to the paragraph
        int length = 0;         // characters, without a line break
    };

    // Lays the document out for the field's current width, also while the
    // field is hidden or was never shown, so that the displayed lines are known.
    void ensureLayout() const;
    // The lines of block, laid out; a paragraph shows at least one line.
    static QList<Line> linesOf(const QTextBlock& block);
    // How many lines block shows: at least 1.
    static int lineCountOf(const QTextBlock& block);
    bool findLine(int index, Line& line) const;
};
