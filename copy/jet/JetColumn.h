#pragma once

#include <string>

// A column of a Jet table as its table definition describes it.
struct JetColumn {
    std::string name;   // UTF-8
    int type = 0;       // the Jet type code (MDB_TEXT, MDB_MEMO, MDB_LONGINT, ...)
    int size = 0;       // bytes of a fixed column, the largest size of a text column
    bool fixed = false; // stored in the fixed part of a row
    bool autoNumber = false;
    int number = 0;      // its bit in a row's null mask
    int varIndex = 0;    // its entry in a row's table of variable offsets
    int fixedOffset = 0; // where a fixed column starts after the row's column count
};
