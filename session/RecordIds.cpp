/*
 * Reads Id bytes as whole numbers and orders two Ids numerically when both parse, else by their
 * bytes.
 */
#include "session/RecordIds.h"

#include <charconv>

std::optional<qint64> RecordIds::wholeNumber(std::string_view digits)
{
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Every byte must be consumed: "12a" stops at 'a', and "+5" or " 5" fail at once; overflow
    // fails too.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

std::strong_ordering RecordIds::compare(std::string_view a, std::string_view b)
{
    const std::optional<qint64> x = wholeNumber(a);
    const std::optional<qint64> y = wholeNumber(b);
    // "9" sorts before "10" numerically, but "9" against "x" compares bytes.
    if (x && y)
        return *x <=> *y;
    return a <=> b;
}
