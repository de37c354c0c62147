#pragma once

#include <QList>
#include <QString>

class NotesField;
class QTextBlock;

// The lines of a notes field as it displays them: with word wrap a paragraph
// wider than the field spans several displayed lines, each a line of its own,
// numbered from 0 over the whole text. A displayed line's text never includes
// its line break. The lines are those of the field's current size, hidden or
// shown.
//
// The functions that number displayed lines over the whole text load the rest
// of a note that is still loading first; the caret's line and a paragraph's
// lines need only that paragraph, which is whole, and lay out only it.
class DisplayedLines {
public:
    // field must outlive the helper.
    explicit DisplayedLines(NotesField& field);

    // The number of displayed lines; at least 1, an empty field shows one line.
    int count() const;
    // The text of displayed line index; the empty text outside 0 to count - 1.
    QString text(int index) const;
    // Replaces the characters of displayed line index, and only those, by text;
    // the line break after it stays. Nothing happens outside 0 to count - 1.
    // The field wraps the changed paragraph anew, so the lines after it may
    // change too.
    void replace(int index, const QString& text);
    // The displayed line that holds the caret, or with a selection the line
    // where the selection begins.
    int caretLine() const;
    // The text of the displayed line that caretLine() names. Loads nothing.
    QString caretLineText() const;

    // The document positions of a displayed line's first character and of
    // the place just after its last one (before its line break).
    struct Span {
        int start = 0;
        int end = 0;
    };
    // The displayed line that holds document position; a line break belongs
    // to the line it ends, the end of the text to the last line. Loads
    // nothing.
    Span lineAt(int position) const;

    // The number of displayed lines of paragraph (at least 1), or 0 for a
    // paragraph the field does not hold.
    int countInParagraph(int paragraph) const;
    // The text of displayed line line of paragraph; the empty text for a line
    // or paragraph the field does not hold.
    QString textInParagraph(int paragraph, int line) const;
    // Replaces the characters of displayed line line of paragraph, and only
    // those, by text, as replace does; nothing happens for a line or paragraph
    // the field does not hold. Loads the rest of the value first.
    void replaceInParagraph(int paragraph, int line, const QString& text);

private:
    // A displayed line: its paragraph and its characters in that paragraph.
    struct Line {
        int blockPosition = 0; // document position of the paragraph
        int start = 0;         // first character, relative to the paragraph
        int length = 0;        // characters, without a line break
    };
    // The lines of block as the field lays it out for its current width; a
    // paragraph shows at least one line. Lays out only that paragraph.
    QList<Line> linesOf(const QTextBlock& block) const;
    // The line of lines whose characters hold offset in their paragraph; the
    // offset after the last character belongs to the last line.
    static int lineHolding(const QList<Line>& lines, int offset);

    // Gives the field the wrap width of its current size, also while it is
    // hidden or was never shown.
    void settleWidth() const;
    bool findLine(int index, Line& line) const;
    void replaceLine(const Line& line, const QString& text);

    NotesField& field_;
};
