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

    // The question to ask before line is opened, when what it opens is a
    // program (an executable file or a .desktop launcher) or a link of another
    // kind than files, folders, http, https and mailto; it names exactly what
    // would be opened. Empty when the line may be opened without asking. A
    // relative name is taken from directory, as the opener takes it.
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
