#pragma once

#include <QString>

class QWidget;
class NotesField;

// The links in the notes field: every displayed line is a remark or names a
// document, folder or link. Leaving the field drops a pair of double quotes
// that encloses a line; a double-click opens the line under the caret with the
// program that the desktop associates with it.
class NoteLinks {
public:
    // line without its first and last character when both are double quotes;
    // otherwise line as it is. A lone double quote gives the empty text.
    static QString withoutEnclosingQuotes(const QString& line);
    // line up to and including its last backslash or colon; empty when it has
    // neither.
    static QString folderPart(const QString& line);

    // Drops the enclosing double quotes of every displayed line of notes, from
    // the first to the last. One pair a line each time.
    static void stripEnclosingQuotes(NotesField& notes);
    // Opens the displayed line that holds the caret (or the start of the
    // selection), unchanged, with owner as the owner window. Meanwhile the
    // current directory is the line's folder part without double quotes; when
    // that folder cannot be made current the directory stays as it is. The
    // earlier current directory is restored afterwards. A line with invisible
    // direction controls is not opened (a message names them), nor a line that
    // names a local file or folder that is not there (a message names it); a
    // file that is no document of a known kind (by its contents, past any
    // symbolic link) or is executable, or an unusual kind of link, is opened
    // only after the user said Yes to a question naming it (LinkCheck).
    // Reports nothing else.
    static void openLineUnderCaret(NotesField& notes, QWidget* owner);
};
