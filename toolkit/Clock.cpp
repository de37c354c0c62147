/*
 * Serves the time from a swappable source, or from the system clock when it is empty.
 */
#include "toolkit/Clock.h"

#include <utility>

namespace {

Clock::Source& source()
{
    // One shared source, empty until set.
    static Clock::Source s;
    return s;
}

} // namespace

QDateTime Clock::now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

Clock::Source Clock::setSource(Source s)
{
    return std::exchange(source(), std::move(s));
}

QString Clock::timeStamp(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}
