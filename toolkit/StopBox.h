#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QDialog;
class QWidget;

// What the user sees while a long statement runs: from a moment after the
// start (kAppearsAfter), so that a quick run shows nothing, a box over the
// window says what runs and offers Stop, also on Escape (and the box's close
// button). wait() is what the engine calls while it waits for the statement
// (a StatementWatch's wait): it lets the windows paint, and, once the box
// stands, answers the user; until then keys and clicks wait for the run to
// end. While the box stands it is modal, so nothing but Stop can start
// anything, and the mouse pointer is the ordinary one over it.
class StopBox {
public:
    static constexpr std::chrono::milliseconds kAppearsAfter{400};
    // The box's object name, by which tests find it among the top windows.
    static constexpr const char* kObjectName = "StopBox";

    // over is the window the box stands over; text says what runs. stop is
    // called when the user presses Stop (once); the box then says stopping.
    StopBox(QWidget* over, const QString& text, std::function<void()> stop,
            QString stopping = QStringLiteral("Stopping the statement..."));
    // Takes the box down.
    ~StopBox();
    StopBox(const StopBox&) = delete;
    StopBox& operator=(const StopBox&) = delete;

    // One wait of the engine: shows the box when its moment has come, then
    // handles what the event loop holds.
    void wait();

    // Replaces what the box says runs, as a long run goes on.
    void setText(const QString& text);

    // The box while it stands, else null.
    QDialog* box() const;

private:
    void show();
    void stop();

    QPointer<QWidget> over_;
    QString text_;
    std::function<void()> stop_;
    QString stopping_;
    QElapsedTimer started_;
    std::unique_ptr<QDialog> box_;
    bool stopped_ = false;
};
