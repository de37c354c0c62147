#pragma once

#include <QString>

// A message of libpq's or the server's as text, without the line break that
// closes it; empty for none.
inline QString trimmedMessage(const char* message)
{
    return QString::fromUtf8(message ? message : "").trimmed();
}
