/*
 * Shows a dialog modally through exec(), or passes it to an installed handler, whose return value
 * takes the place of exec's result.
 */
#include "toolkit/ModalShow.h"

#include <QDialog>
#include <utility>

namespace {

ModalShow::Handler& handler()
{
    static ModalShow::Handler h;
    return h;
}

} // namespace

int ModalShow::show(QDialog* dialog, bool maximised)
{
    // With a handler installed, maximised is ignored and the window state is left unchanged.
    if (handler())
        return handler()(dialog);
    if (maximised)
        dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
    return dialog->exec();
}

ModalShow::Handler ModalShow::setHandler(Handler h)
{
    return std::exchange(handler(), std::move(h));
}
