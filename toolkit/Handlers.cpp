/*
 * Runs event handlers under a catch-all and turns whatever escapes them into an error box, worded
 * by the type of the exception.
 */
#include "toolkit/Handlers.h"

#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "toolkit/MessageBoxes.h"

#include <exception>
#include <new>

void Handlers::run(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        showEscaped();
    }
}

void Handlers::showEscaped()
{
    try {
        // Rethrows the exception currently being handled so that its type can be matched below; if
        // no exception is active, std::terminate is called.
        throw;
    } catch (const EngineError& e) {
        MessageBoxes::showError(e.message());
    } catch (const std::bad_alloc& e) {
        MessageBoxes::showError(UserMessages::outOfMemory(), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        MessageBoxes::showError(UserMessages::unexpected(), QString::fromUtf8(e.what()));
    } catch (...) {
        MessageBoxes::showError(UserMessages::unexpected(),
                                QStringLiteral("An exception that carries no description of itself."));
    }
}
