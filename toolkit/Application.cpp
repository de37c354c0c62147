/*
 * Hooks the data layer's busy signal to the wait cursor while the application lives, and shows
 * exceptions escaping event delivery instead of letting them end the program.
 */
#include "toolkit/Application.h"

#include "data/engine/BusyIndicator.h"
#include "toolkit/Handlers.h"

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    BusyIndicator::setShow(&Application::showBusy);
}

Application::~Application()
{
    BusyIndicator::setShow({});
}

void Application::showBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Handlers::showEscaped();
    }
    // The event counts as unhandled after an exception.
    return false;
}
