/*
 * Hands out records for the main table only: the demo records first, then generated ones, with
 * each Id taken from the record's place counting from 1. openTable resets the count, so each table
 * is read from its start, and any other table yields nothing.
 */
#include "copy/NewRecordSource.h"

#include "copy/DemoRecords.h"

#include <QtGlobal>

NewRecordSource::NewRecordSource(bool demo, std::int64_t generated)
    : demoCount_(demo ? std::int64_t(demoRecords().size()) : 0)
    , generatedCount_(generated)
{
    Q_ASSERT(generated >= 0);
}

RecordSource::TableFacts NewRecordSource::openTable(const std::string& table)
{
    mainTable_ = table == kCopiedTables[0];
    delivered_ = 0;
    TableFacts facts;
    facts.expectedCount = mainTable_ ? demoCount_ + generatedCount_ : 0;
    return facts;
}

bool NewRecordSource::next(CopyRecord& out)
{
    if (!mainTable_ || delivered_ == demoCount_ + generatedCount_)
        return false;
    // With 3 demo records, the fourth call (delivered_ 3) gives Id 4 and is the first to take a
    // generated record.
    out[0] = CellValue::ofInteger(delivered_ + 1);
    if (delivered_ < demoCount_) {
        const DemoRecord& demo = demoRecords()[size_t(delivered_)];
        out[1] = CellValue::ofText(demo.keywords);
        out[2] = CellValue::ofText(demo.notes);
        out[3] = CellValue::ofText(demo.stamp);
    } else {
        generator_.next(generated_);
        out[1] = CellValue::ofText(generated_.keywords);
        out[2] = CellValue::ofText(generated_.notes);
        out[3] = CellValue::ofText(generated_.stamp);
    }
    ++delivered_;
    return true;
}

std::int64_t NewRecordSource::closeTable()
{
    return delivered_;
}
