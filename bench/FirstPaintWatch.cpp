#include "FirstPaintWatch.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QMetaObject>

FirstPaintWatch::FirstPaintWatch(QAbstractItemView* grid, void (*done)())
    : QObject(grid)
    , grid_(grid)
    , done_(done)
{
    grid_->viewport()->installEventFilter(this);
}

bool FirstPaintWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (!fired_ && watched == grid_->viewport() && event->type() == QEvent::Paint && grid_->model() != nullptr
        && grid_->model()->rowCount() > 0) {
        fired_ = true;
        // Queued: runs once this paint event has been handled and the window
        // has been flushed; at once if it cannot be queued.
        if (!QMetaObject::invokeMethod(this, done_, Qt::QueuedConnection))
            done_();
    }
    return false;
}
