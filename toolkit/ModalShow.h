#pragma once

#include <functional>

class QDialog;

// Shows a window modally: returns when it closes (closing only hides it).
// A handler can be put in its place so that tests drive the shown window
// without a nested event loop.
class ModalShow {
public:
    using Handler = std::function<int(QDialog*)>;

    // Shows dialog maximised (or, without maximised, at its own size) and
    // modally; returns its result when it closes.
    static int show(QDialog* dialog, bool maximised = true);
    // Replaces the showing; an empty handler restores the real one. Returns the
    // handler that was in place.
    static Handler setHandler(Handler handler);
};
