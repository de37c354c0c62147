#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

// Acts on the next window that really opens modally (a dialog's own event loop or
// a message box), without replacing the showing. A timer looks for the active
// modal window from inside that loop and runs the action on it; whatever the
// action leaves open is closed afterwards, so a failing check never hangs the
// run. When no modal window appears within the timeout, problem() says so.
class ModalWaiter {
public:
    using Action = std::function<void(QWidget*)>;

    explicit ModalWaiter(Action action, int timeoutMs = 5000);
    ~ModalWaiter();
    ModalWaiter(const ModalWaiter&) = delete;
    ModalWaiter& operator=(const ModalWaiter&) = delete;

    bool acted() const { return acted_; }
    QString problem() const { return problem_; }

private:
    void poll();

    Action action_;
    int timeoutMs_;
    QTimer timer_;
    QElapsedTimer clock_;
    QPointer<QWidget> ignored_; // the modal window already open when waiting began
    bool acted_ = false;
    QString problem_;
};
