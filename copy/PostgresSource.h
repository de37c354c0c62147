#pragma once

#include "copy/CopyError.h"
#include "copy/RecordSource.h"
#include "copy/ServerDatabase.h"

#include <string>
#include <vector>

// Reads the program's two tables from a database on a server, one row at a
// time as they arrive, every text with its bytes unchanged. The whole copy
// reads one snapshot: a read-only transaction holds from the first table to
// the last.
class PostgresSource : public RecordSource {
public:
    // Connects to the database that connection names. Raises CopyError.
    explicit PostgresSource(const std::string& connection);

    // "database D on H", for messages. Raises nothing.
    const std::string& name() const { return database_.name(); }

    TableFacts openTable(const std::string& table) override;
    bool next(CopyRecord& out) override;
    std::int64_t closeTable() override;
    bool openHistory() override;
    bool nextHistory(HistoryRecord& out) override;

private:
    // Sends sql, whose rows then come one at a time.
    void startRows(const std::string& sql);
    // Reads the next row's first columns into out; false at the end.
    bool nextRow(CellValue* out, int columns);
    [[noreturn]] void fail(const std::string& what, CopyError::Kind kind) const;

    ServerDatabase database_;
    std::string table_;
    std::vector<bool> integerColumn_;
    std::int64_t read_ = 0;
    bool reading_ = false;
};
