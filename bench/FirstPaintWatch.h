#pragma once

#include <QObject>

class QAbstractItemView;

// Watches a grid until its viewport has been painted with rows in it, then
// calls back once, after that paint event has been handled.
class FirstPaintWatch : public QObject {
public:
    // grid must outlive the watch; done runs once, from the event loop.
    FirstPaintWatch(QAbstractItemView* grid, void (*done)());

    // Notes the first paint of the grid's viewport while the grid has rows and
    // queues the call back; lets every event through (returns false).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Calls back on the event that the first paint posted.
    bool event(QEvent* event) override;

private:
    QAbstractItemView* grid_;
    void (*done_)();
    bool fired_ = false;
};
