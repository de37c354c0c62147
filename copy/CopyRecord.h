#pragma once

#include "copy/CellValue.h"

#include <array>

// One record of either table, in the column order of tools/Schema.h:
// Id, Steekweoorden, Aantek, Stamp.
using CopyRecord = std::array<CellValue, 4>;

// The column names in that order.
inline constexpr const char* kRecordColumns[4] = {"Id", "Steekweoorden", "Aantek", "Stamp"};

// One row of the change log (data/engine/HistoryTable.h), in the order of
// kHistoryColumns.
using HistoryRecord = std::array<CellValue, 9>;
inline constexpr const char* kHistoryColumns[9]
    = {"Change", "Id", "Version", "Kind", "Steekweoorden", "Aantek", "Stamp", "ChangedAt", "ChangedBy"};

// The two tables that a copy brings over, in the order it copies them.
inline constexpr const char* kCopiedTables[2] = {"Kampelorivandra_tab1", "Kampelorivandra_tab1_1"};
