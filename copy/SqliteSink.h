#pragma once

#include "copy/RecordSink.h"
#include "data/sqlite/SqliteHandles.h"

#include <string>

// Writes a new SQLite database file of the program's shape. Everything goes into a
// temporary file beside the target, in one transaction; commit() closes it and
// renames it to the target, which must not exist. Destroyed before that, the sink
// removes its temporary file, so a failed copy leaves nothing behind. A copy
// that is killed cannot: it holds a lock on its temporary file while it lives,
// and the next sink for the same target removes such files whose lock is free.
class SqliteSink : public RecordSink {
public:
    // Removes what stopped copies to target left, then creates the temporary
    // file beside target with both tables. Raises CopyError when target exists
    // already or the folder cannot be written.
    explicit SqliteSink(const std::string& target);
    ~SqliteSink() override;

    SqliteSink(const SqliteSink&) = delete;
    SqliteSink& operator=(const SqliteSink&) = delete;

    void beginTable(const std::string& table) override;
    void write(const CopyRecord& record) override;
    std::int64_t endTable(std::int64_t lastId) override;
    void commit() override;

private:
    [[noreturn]] void fail(const std::string& what) const;
    void exec(const char* sql) const;
    void bindAll(sqlite3_stmt* stmt, const CopyRecord& record) const;

    std::string target_;
    std::string temporary_;
    int lock_ = -1; // the temporary file, locked while this copy lives
    SqliteDb db_;
    SqliteStatement insert_;
    std::string table_;
    bool committed_ = false;
};
