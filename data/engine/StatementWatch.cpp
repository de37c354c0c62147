/*
 * The watch hooks itself into the engine while it lives; startReading gives each read what is left
 * of the budget or refuses it, and waitIfDue runs the wait function at most every kWaitInterval.
 */
#include "data/engine/StatementWatch.h"

#include "data/engine/Engine.h"
#include "data/engine/EngineError.h"

#include <utility>

StatementWatch::StatementWatch(Engine& engine, Wait wait)
    : engine_(engine)
    , wait_(std::move(wait))
    , budget_(engine.readOnlyTimeLimit())
    , opened_(Clock::now())
    , lastWait_(opened_)
{
    Q_ASSERT(engine_.watch_ == nullptr);
    engine_.watch_ = this;
}

StatementWatch::~StatementWatch()
{
    engine_.watch_ = nullptr;
}

void StatementWatch::stop() noexcept
{
    // A second stop does not interrupt the engine again.
    if (stopped_)
        return;
    stopped_ = true;
    engine_.interrupt();
}

std::chrono::milliseconds StatementWatch::left() const
{
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened_);
    // With a 5000 ms budget and 7000 ms spent this gives 0, never a negative time.
    return spent >= budget_ ? std::chrono::milliseconds(0) : budget_ - spent;
}

void StatementWatch::waitIfDue() noexcept
{
    if (!wait_ || waiting_)
        return;
    const Clock::time_point now = Clock::now();
    if (now - lastWait_ < kWaitInterval)
        return;
    // Set during the call, so a waitIfDue from inside the wait function returns at once and
    // refuseWhileWaiting refuses statements.
    waiting_ = true;
    try {
        wait_();
    } catch (...) {
        stop();
    }
    waiting_ = false;
    // Timed after the wait, so a long wait does not make the next call due at once.
    lastWait_ = Clock::now();
}

std::chrono::milliseconds Engine::startReading() const
{
    if (watch_ == nullptr)
        return readOnlyTimeLimit_;
    if (watch_->stopped())
        throw EngineError::stopped(QStringLiteral("stopped before it started"));
    const std::chrono::milliseconds left = watch_->left();
    if (left <= std::chrono::milliseconds(0))
        throw EngineError::timedOut(watch_->budget(), QStringLiteral("no time was left for it"));
    return left;
}

void Engine::refuseWhileWaiting() const
{
    if (watch_ != nullptr && watch_->waiting()) {
        throw EngineError(QStringLiteral("Another statement is still running, so this one was not run. Wait "
                                         "for it to end, or stop it, and try again."));
    }
}
