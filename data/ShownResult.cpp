#include "data/ShownResult.h"

#include <QStringList>

#include <utility>

ShownResult::ShownResult() = default;
ShownResult::~ShownResult() = default;

Snapshot& ShownResult::readInto()
{
    Q_ASSERT(!showsPrevious_);
    if (!last_)
        last_ = std::make_unique<Snapshot>(QStringList());
    last_->setLimit(limit_);
    return *last_;
}

void ShownResult::open()
{
    Q_ASSERT(last_ && !open_);
    open_ = std::move(last_);
}

void ShownResult::complete()
{
    Q_ASSERT(open_);
    open_->finish();
}

void ShownResult::readFailed()
{
    // Rows of the failed read are never shown as the last result: it comes
    // back whole, or the snapshot no longer counts as holding it.
    if (last_ && last_->generation() != closedGeneration_ && last_->restorePrevious())
        closedGeneration_ = last_->generation();
}

void ShownResult::close()
{
    if (!open_)
        return;
    last_ = std::move(open_);
    closedGeneration_ = last_->generation();
    showsPrevious_ = false;
}

bool ShownResult::canShowPrevious() const
{
    // The last result's rows are still in its snapshot when nothing has been
    // read into it since it closed.
    return !open_ && last_ && last_->generation() == closedGeneration_ && closedGeneration_ != 0;
}

bool ShownResult::showPrevious()
{
    if (!showsPrevious_ && canShowPrevious())
        showsPrevious_ = true;
    return showsPrevious_;
}

const Snapshot* ShownResult::shown() const
{
    if (open_)
        return open_.get();
    return showsPrevious_ ? last_.get() : nullptr;
}
