/*
 * Drives one copy. Each table named in kCopiedTables is opened on the source, streamed record by
 * record into the sink and its counts checked. The source's change log is copied next, if
 * openHistory reports one. Only after every check passes is the sink committed, so a CopyError
 * from any table leaves the sink uncommitted.
 */
#include "copy/TableCopier.h"

#include "copy/CopyError.h"

#include <algorithm>
#include <utility>

TableCopier::TableCopier(RecordSource& source, RecordSink& sink, std::string sourceName)
    : source_(source)
    , sink_(sink)
    , sourceName_(std::move(sourceName))
{
}

std::vector<TableCopier::TableResult> TableCopier::copyAll()
{
    std::vector<TableResult> results;
    // Tables are copied in kCopiedTables order, and a throw from any one ends the loop before the
    // change log and before commit.
    for (const char* table : kCopiedTables)
        results.push_back(copyTable(table));
    if (source_.openHistory())
        results.push_back(copyHistory());
    sink_.commit();
    return results;
}

TableCopier::TableResult TableCopier::copyHistory()
{
    sink_.beginHistory();
    HistoryRecord record;
    std::int64_t read = 0;
    while (source_.nextHistory(record)) {
        sink_.writeHistory(record);
        ++read;
    }
    // The log's result reports 0 as its last id: only its row count is checked, against the count
    // the sink says it wrote.
    const std::int64_t written = sink_.endHistory();
    if (written != read)
        throw CopyError(CopyError::Kind::Target,
                        std::string(kHistoryTable) + ": " + std::to_string(read) + " versions read, "
                            + std::to_string(written) + " written");
    return {kHistoryTable, read, 0};
}

TableCopier::TableResult TableCopier::copyTable(const std::string& table)
{
    const RecordSource::TableFacts facts = source_.openTable(table);
    sink_.beginTable(table);
    CopyRecord record;
    std::int64_t read = 0;
    std::int64_t largestId = 0;
    while (source_.next(record)) {
        sink_.write(record);
        ++read;
        // Only an integer first cell can raise largestId. A null or text id is copied but ignored
        // here, and largestId stays 0 for an empty table or one with only negative ids.
        if (record[0].kind == CellValue::Kind::Integer)
            largestId = std::max(largestId, record[0].integer);
    }
    const std::int64_t counted = source_.closeTable();
    const auto damaged = [&](const std::string& what) {
        return CopyError(CopyError::Kind::Damaged, sourceName_ + " is damaged: table " + table + ": " + what);
    };
    // The checks run in order: the source's own count against the records delivered, then the
    // header's count (when the source has one), then the sink's count. The first two blame the
    // file as Damaged, the last blames the target.
    if (counted != read)
        throw damaged("the reader counted " + std::to_string(counted) + " records, " + std::to_string(read)
                      + " arrived");
    if (facts.expectedCount && *facts.expectedCount != read)
        throw damaged("the table's header holds " + std::to_string(*facts.expectedCount) + " records, "
                      + std::to_string(read) + " could be read");
    // The sink receives the larger of the header's last id and the largest id seen; e.g. a header
    // holding 40 with ids up to 57 gives 57, and a header holding 90 with ids up to 57 gives 90.
    const std::int64_t lastId = std::max(facts.lastId, largestId);
    const std::int64_t written = sink_.endTable(lastId);
    if (written != read)
        throw CopyError(CopyError::Kind::Target,
                        table + ": " + std::to_string(read) + " records read, " + std::to_string(written) + " written");
    return {table, read, lastId};
}
