/*
 * Shares one callback and one nesting count across all scopes, so only the outermost Scope's start
 * and end call the callback.
 */
#include "data/engine/BusyIndicator.h"

#include <utility>

namespace {

BusyIndicator::Show& show()
{
    static BusyIndicator::Show s;
    return s;
}

int& depth()
{
    static int d = 0;
    return d;
}

} // namespace

BusyIndicator::Show BusyIndicator::setShow(Show s)
{
    return std::exchange(show(), std::move(s));
}

BusyIndicator::Scope::Scope()
{
    if (depth()++ == 0 && show())
        show()(true);
}

BusyIndicator::Scope::~Scope()
{
    if (--depth() == 0 && show())
        show()(false);
}
