#pragma once

#include "copy/CopyRecord.h"

#include <cstdint>
#include <optional>
#include <string>

// Where a copy reads its records from: a Jet file, a SQLite file, later a server.
// A source reads one table at a time, in the order the copy opens them.
class RecordSource {
public:
    // What the source itself says about a table before its records are read.
    struct TableFacts {
        std::optional<std::int64_t> expectedCount; // the count the source holds, when it keeps one
        std::int64_t lastId = 0;                   // the last Id its autonumber gave out (0: none)
    };

    virtual ~RecordSource() = default;

    // Opens the named table (one of kCopiedTables) for reading and returns its facts.
    // Raises CopyError when the table or one of its columns is missing or unreadable.
    virtual TableFacts openTable(const std::string& table) = 0;

    // Reads the next record of the open table into out; returns false after the last.
    // Raises CopyError when the source is damaged.
    virtual bool next(CopyRecord& out) = 0;

    // Ends the reading of the open table; returns how many records the source itself
    // counted for it. Raises CopyError when the source failed on the way.
    virtual std::int64_t closeTable() = 0;

    // Whether the source keeps a change log; if so, opens it for
    // nextHistory(), read after the tables. A source without one (the
    // default) gives no rows.
    virtual bool openHistory() { return false; }
    // Reads the log's next row, oldest change first, into out; returns false
    // after the last. Raises CopyError when the source is damaged.
    virtual bool nextHistory(HistoryRecord& /*out*/) { return false; }
};
