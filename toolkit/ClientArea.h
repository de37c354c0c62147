#pragma once

#include <QSize>

class QScrollArea;
class QWidget;

// Keeps every control of a window within reach on a screen too small for it.
// The window's controls keep their places and sizes on a client area, which
// sits in a scroll area that fills the window. The client area's least size
// is where its visible controls end (measured each time the window shows and
// as its layout changes), its layout's margins included: while the window is
// at least that large nothing scrolls and the window looks exactly as
// without; when it is smaller (a small screen, a large scale), scroll bars
// appear, each only where a control would otherwise lie out of view, and the
// control that takes the focus is scrolled into view. Each time the window is shown it is made no larger
// than its screen's available area, and placed on it.
class ClientArea {
public:
    // Moves window's controls onto a client area, in a scroll area that fills
    // window, and returns the client area. Its least size is clientSize
    // until the window shows, and then where its controls end. Each
    // control keeps its place, size and place in the tab order; one hidden
    // on purpose stays hidden. window must have no layout of its own; a
    // layout that should fill the client area goes onto the returned widget.
    static QWidget* install(QWidget* window, QSize clientSize);

    // The scroll area that install() gave window; none for another window.
    static QScrollArea* scrollAreaOf(const QWidget* window);
};
