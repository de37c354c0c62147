#pragma once

#include "copy/GeneratedRecords.h"
#include "copy/RecordSource.h"

#include <cstdint>
#include <string>

// The records of a new database as a source to copy from: in the main table
// the demo records (when asked for), then the given number of generated
// records, numbered from 1; the merge table empty.
class NewRecordSource : public RecordSource {
public:
    // Raises nothing; generated must not be negative.
    NewRecordSource(bool demo, std::int64_t generated);

    TableFacts openTable(const std::string& table) override;
    bool next(CopyRecord& out) override;
    std::int64_t closeTable() override;

private:
    std::int64_t demoCount_;
    std::int64_t generatedCount_;
    bool mainTable_ = false;
    std::int64_t delivered_ = 0;
    GeneratedRecords generator_;
    GeneratedRecords::Record generated_;
};
