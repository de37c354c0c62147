#pragma once

#include "copy/CopyRecord.h"

#include <cstdint>
#include <string>

// Where a copy writes its records: a new SQLite file, later a server. Nothing
// a sink writes is visible as the target until commit() returns; a sink destroyed
// before then leaves no target behind.
class RecordSink {
public:
    virtual ~RecordSink() = default;

    // Starts writing the named table (one of kCopiedTables). Raises CopyError.
    virtual void beginTable(const std::string& table) = 0;

    // Writes one record with its Id as given. Raises CopyError when the target refuses it.
    virtual void write(const CopyRecord& record) = 0;

    // Ends the table: the next Id the target gives out follows lastId (or the largest
    // Id written, whichever is larger). Returns the number of records the target holds
    // for the table. Raises CopyError.
    virtual std::int64_t endTable(std::int64_t lastId) = 0;

    // Writes the rows of the source's change log, as given, after the tables:
    // beginHistory(), writeHistory() for each, then endHistory(), which
    // returns the rows the target's log holds. Raises CopyError.
    virtual void beginHistory() = 0;
    virtual void writeHistory(const HistoryRecord& record) = 0;
    virtual std::int64_t endHistory() = 0;

    // Makes the target appear, complete, under its name. Raises CopyError (and then
    // leaves no target behind).
    virtual void commit() = 0;
};
