#pragma once

#include <chrono>
#include <functional>

class Engine;

// A run of reading statements under one time budget, which the user may stop
// before it ends: a filter's count and its grid statement. While a watch is
// open on an engine, a statement with Access::ReadOnly may take only what is
// left of the budget (the engine's read-only time limit, counted from the
// watch's opening), and while one runs the engine calls the watch's wait
// function about every kWaitInterval, so that the windows paint and the user
// can ask to stop. stop() ends the running statement itself (it raises
// EngineError of kind Stopped), and a statement that would start after it is
// refused the same way. Everything runs on the thread that opened the watch;
// watches do not nest.
class StatementWatch {
public:
    // What the engine calls while a statement runs. It must not run a
    // statement itself: the engine refuses one while it waits.
    using Wait = std::function<void()>;

    static constexpr std::chrono::milliseconds kWaitInterval{20};

    // Opens the watch on engine; an empty wait lets nothing happen while a
    // statement runs, the budget and stop() still apply.
    StatementWatch(Engine& engine, Wait wait);
    ~StatementWatch();
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

    // Ends the statement that runs now and refuses any later one of the run.
    // Never throws.
    void stop() noexcept;
    bool stopped() const { return stopped_; }

    // What is left of the budget, zero once it is spent.
    std::chrono::milliseconds left() const;
    std::chrono::milliseconds budget() const { return budget_; }

    // For the engines, while a statement runs: calls the wait function when
    // the last call lies kWaitInterval back. Never throws: a wait that fails
    // stops the run.
    void waitIfDue() noexcept;
    // Whether the wait function is running now.
    bool waiting() const { return waiting_; }

private:
    using Clock = std::chrono::steady_clock;

    Engine& engine_;
    Wait wait_;
    std::chrono::milliseconds budget_;
    Clock::time_point opened_;
    Clock::time_point lastWait_;
    bool stopped_ = false;
    bool waiting_ = false;
};
