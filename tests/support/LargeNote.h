#pragma once

// Notes of megabytes for the tests of the notes field, the note links and the
// editor.

#include <QChar>
#include <QString>

namespace LargeNote {

// A note of at least chars characters: numbered lines of words with an
// accented letter and a path, each line ending in CR LF.
inline QString lines(qsizetype chars)
{
    QString note;
    note.reserve(chars + 100);
    for (int i = 0; note.size() < chars; ++i)
        note += QStringLiteral("regel %1: opmerking over één document, G:\\archief\\stuk.pdf\r\n")
                    .arg(i, 7, 10, QChar(u'0'));
    return note;
}

// note as the notes field shows it: every CR LF one line break.
inline QString shown(QString note)
{
    return note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace LargeNote
