#pragma once

// Places the caret of a notes field as the user does with the mouse or the
// arrow keys, for the tests of the field and its displayed lines.

#include "toolkit/NotesField.h"

#include <QTextCursor>

namespace Caret {

// Selects from anchor to position in e; the caret ends at position.
inline void place(NotesField& e, int anchor, int position)
{
    QTextCursor c = e.textCursor();
    c.setPosition(anchor);
    c.setPosition(position, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
}

} // namespace Caret
