#include "toolkit/Application.h"

#include "data/engine/BusyIndicator.h"
#include "toolkit/MessageBoxes.h"

#include <exception>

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
    } catch (const std::exception& e) {
        MessageBoxes::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBoxes::showError(QStringLiteral("Unknown error"));
    }
    return false;
}
