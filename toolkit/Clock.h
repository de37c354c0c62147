#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// The current local time, replaceable so that tests can fix it.
class Clock {
public:
    using Source = std::function<QDateTime()>;

    static QDateTime now();
    // Replaces the source; an empty one restores the system clock. Returns the
    // source that was in place.
    static Source setSource(Source source);

    // "yyyymmdd_hhmmss": year, month, day, underscore, hours 00 to 23, minutes,
    // seconds; fifteen characters.
    static QString timeStamp(const QDateTime& when);
};
