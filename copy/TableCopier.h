#pragma once

#include "copy/RecordSink.h"
#include "copy/RecordSource.h"

#include <cstdint>
#include <string>
#include <vector>

// Copies the two tables from a source to a sink and checks the counts on the way:
// the records read, the records the source counted, the count the source holds
// and the records the target holds must all agree.
class TableCopier {
public:
    struct TableResult {
        std::string table;
        std::int64_t records = 0;
        std::int64_t lastId = 0;
    };

    // Takes the source and the sink (not owned) and the source's name for messages.
    TableCopier(RecordSource& source, RecordSink& sink, std::string sourceName);

    // Copies both tables of kCopiedTables and commits the sink; returns one result per
    // table. Raises CopyError on any failure, before the sink is committed.
    std::vector<TableResult> copyAll();

private:
    TableResult copyTable(const std::string& table);

    RecordSource& source_;
    RecordSink& sink_;
    std::string sourceName_;
};
