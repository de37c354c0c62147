/*
 * Polls every 10 ms, from inside whatever event loop is running, for an active modal window other
 * than the one open at construction, and runs the action on the first one it finds. The timer
 * stops after that or once the timeout passes, so the action runs at most once.
 */
#include "tests/support/ModalWaiter.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

ModalWaiter::ModalWaiter(Action action, int timeoutMs)
    : action_(std::move(action))
    , timeoutMs_(timeoutMs)
    , ignored_(QApplication::activeModalWidget())
{
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(10);
    clock_.start();
}

ModalWaiter::~ModalWaiter()
{
    timer_.stop();
}

void ModalWaiter::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // ignored_ keeps an outer modal window from counting as the awaited one; as a QPointer it
    // reads null once that window is destroyed.
    if (modal == nullptr || modal == ignored_.data()) {
        if (clock_.elapsed() > timeoutMs_) {
            timer_.stop();
            problem_ = QStringLiteral("no modal window opened within %1 ms").arg(timeoutMs_);
        }
        return;
    }
    timer_.stop();
    acted_ = true;
    // A guarded pointer, so Closer skips a window that the action destroyed.
    QPointer<QWidget> window = modal;
    // Closed on every way out of the action, so that the modal loop ends.
    struct Closer {
        QPointer<QWidget>& w;
        ~Closer()
        {
            if (w && w->isVisible()) {
                if (auto* d = qobject_cast<QDialog*>(w.data()))
                    d->reject();
                else
                    w->close();
            }
        }
    } closer{window};
    action_(modal);
}
