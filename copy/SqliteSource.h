#pragma once

#include "copy/RecordSource.h"
#include "data/sqlite/SqliteHandles.h"

#include <string>
#include <vector>

// Reads the two tables of one of the program's SQLite database files, every value
// in its own storage class and with its bytes unchanged. The whole copy reads one
// snapshot: the file is held in a read transaction from the first table to the last.
class SqliteSource : public RecordSource {
public:
    // Opens path read-only. Raises CopyError when it is not a readable SQLite file.
    explicit SqliteSource(const std::string& path);

    TableFacts openTable(const std::string& table) override;
    bool next(CopyRecord& out) override;
    std::int64_t closeTable() override;
    bool openHistory() override;
    bool nextHistory(HistoryRecord& out) override;

private:
    // Steps rows_ and reads its first columns into out; false at the end.
    bool nextRow(CellValue* out, int columns);
    [[noreturn]] void fail(const std::string& what) const;
    std::int64_t scalar(const std::string& sql, const std::string& bound) const;
    // The names of the file's own tables, in order.
    std::vector<std::string> tableNames() const;

    std::string path_;
    SqliteDb db_;
    SqliteStatement rows_; // the open table's, or the change log's
    std::string table_;
    std::int64_t read_ = 0;
};
