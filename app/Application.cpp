/*
 * Wraps Qt's event delivery so that an exception escaping any event handler is shown in an error
 * box and does not end the program.
 */
#include "app/Application.h"

#include "app/MessageBoxes.h"

#include <exception>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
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
    // After an exception, the event counts as not handled.
    return false;
}
