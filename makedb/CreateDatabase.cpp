/*
 * Creates the new database from NewRecordSource (demo or generated records) through TableCopier;
 * its history rows are marked as inserted, where a copy marks them as found.
 */
#include "makedb/CreateDatabase.h"

#include "copy/NewRecordSource.h"
#include "copy/PostgresSink.h"
#include "copy/ServerDatabase.h"
#include "copy/SqliteSink.h"
#include "copy/TableCopier.h"
#include "data/engine/HistoryTable.h"

#include <memory>

namespace MakeDb {

void createDatabase(const Create& create)
{
    NewRecordSource records(create.demo, create.records);
    std::unique_ptr<RecordSink> sink;
    if (ServerDatabase::isServer(create.target))
        sink = std::make_unique<PostgresSink>(create.target, HistoryTable::kInserted);
    else
        sink = std::make_unique<SqliteSink>(create.target, HistoryTable::kInserted);
    // The per-table results are dropped, as this command prints nothing.
    TableCopier(records, *sink, "the new records").copyAll();
}

} // namespace MakeDb
