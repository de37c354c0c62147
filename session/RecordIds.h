#pragma once

#include <QtGlobal>

#include <compare>
#include <optional>
#include <string_view>

// The records' Ids as the grid lists them, shared by the sessions that put the
// grid on a record.
namespace RecordIds {

// digits as a whole number: decimal digits, a minus before them for a
// negative one, nothing else; nullopt for anything else or out of range.
std::optional<qint64> wholeNumber(std::string_view digits);

// Two stored Ids in the order in which the full-table statement lists them:
// by value when both are whole numbers (as the engines number records), else
// by their bytes.
std::strong_ordering compare(std::string_view a, std::string_view b);

} // namespace RecordIds
