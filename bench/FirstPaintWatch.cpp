#include "FirstPaintWatch.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>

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
        // Posted: runs once this paint event has been handled and the window
        // has been flushed (see event()).
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    return false;
}

bool FirstPaintWatch::event(QEvent* event)
{
    if (event->type() != QEvent::User)
        return QObject::event(event);
    done_();
    return true;
}
