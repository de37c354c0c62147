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

    // Copies both tables of kCopiedTables, then the source's change log if it
    // keeps one (its result named kHistoryTable, records the rows), and
    // commits the sink, which gives every record without a version its first;
    // returns one result per table. Raises CopyError on any failure, before
    // the sink is committed.
    std::vector<TableResult> copyAll();

    // The name of the change log's result.
    static constexpr const char* kHistoryTable = "Kampelorivandra_hist";

private:
    TableResult copyTable(const std::string& table);
    TableResult copyHistory();

    RecordSource& source_;
    RecordSink& sink_;
    std::string sourceName_;
};
