#include "toolkit/Handlers.h"

#include "toolkit/MessageBoxes.h"

#include <exception>

void Handlers::run(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        MessageBoxes::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBoxes::showError(QStringLiteral("Unknown error"));
    }
}
