#pragma once

#include "copy/CellValue.h"

#include <array>

// One record of either table, in the column order of tools/Schema.h:
// Id, Steekweoorden, Aantek, Stamp.
using CopyRecord = std::array<CellValue, 4>;

// The column names in that order.
inline constexpr const char* kRecordColumns[4] = {"Id", "Steekweoorden", "Aantek", "Stamp"};

// The two tables that a copy brings over, in the order it copies them.
inline constexpr const char* kCopiedTables[2] = {"Kampelorivandra_tab1", "Kampelorivandra_tab1_1"};
