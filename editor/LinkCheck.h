#pragma once

#include <QString>

// What a line of the notes would open, looked at before it is opened. Notes
// come from a shared database that anyone may write, so a line that does not
// open what it shows, or that would start a program, must not be passed on
// unseen.
class LinkCheck {
public:
    // The invisible direction controls in line (such as U+202E, which makes
    // "…_fdp.sh" show as "…hs.pdf"), each named by its code point; empty when
    // there are none. A line that holds one is not opened.
    static QString directionControls(const QString& line);

    // The question to ask before line is opened, when what it opens may start
    // a program: a link of another kind than files, folders, http, https and
    // mailto; or a local file that is not a document of a known kind. A file
    // is judged by what it is, not by the name on the line: a symbolic link
    // is followed to the file it leads to, whose contents (as the desktop's
    // kinds of files tell them) and names (the link's and the file's) must
    // both say document (PDF, picture, plain text, office document or
    // spreadsheet, HTML, mail message), and which has no execute bit. A
    // launcher, an archive a runtime executes, a script, a program, a device
    // or pipe, a kind the desktop does not know and anything executable is
    // asked about. The question names the file, where a link leads and what
    // the contents and names say. Empty when the line may be opened without
    // asking: a folder, a document, a file or folder that is not there (see
    // missing()). A relative name is taken from directory, as the opener
    // takes it.
    static QString question(const QString& line, const QString& directory);

    // The message shown instead of opening a line with direction controls.
    static QString refusal(const QString& controls);

    // The message shown instead of opening line when it names a local file or
    // folder that is not there (a relative name taken from directory): it
    // names it, and for a path with a drive letter (G:\...), as records made
    // on another desktop hold them, says why it cannot be found here. Empty
    // for a link of another kind, for an empty line and for a name that is there.
    static QString missing(const QString& line, const QString& directory);
};
