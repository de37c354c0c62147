#pragma once

#include "toolkit/ModalShow.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QDialog;

// Stands in for the modal showing while it lives. Each showing takes the next
// queued action: the window is shown (without a nested event loop), the action
// drives it, and the showing returns. A showing with no action queued, or a
// window that its action left open, is reported by problems() and the window
// is hidden, so a failing test never hangs.
class ModalScript {
public:
    using Action = std::function<void(QDialog*)>;

    ModalScript();
    ~ModalScript();
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    void push(Action action);
    int shown() const { return shown_; }
    QString problems() const;

private:
    std::deque<Action> actions_;
    QStringList problems_;
    int shown_ = 0;
    ModalShow::Handler previous_;
};
