#pragma once

#include "copy/NewFile.h"
#include "copy/RecordSink.h"
#include "data/sqlite/SqliteHandles.h"

#include <string>

// Writes a new SQLite database file of the program's shape. Everything goes into a
// temporary file beside the target (NewFile, which also gives the file its
// modes), in one transaction; commit() closes it and renames it to the target,
// which must not exist. Destroyed before that, the sink removes its temporary
// file, so a failed copy leaves nothing behind; what a killed copy left, the
// next copy to the same target removes.
class SqliteSink : public RecordSink {
public:
    // Creates the temporary file beside target with both tables and the
    // change log; at commit every record gets its first version, of the kind
    // firstKind (HistoryTable's), by the user running the copy, and the log's
    // triggers. Raises CopyError when target exists already or the folder
    // cannot be written.
    explicit SqliteSink(const std::string& target, const char* firstKind);
    ~SqliteSink() override;

    SqliteSink(const SqliteSink&) = delete;
    SqliteSink& operator=(const SqliteSink&) = delete;

    void beginTable(const std::string& table) override;
    void write(const CopyRecord& record) override;
    std::int64_t endTable(std::int64_t lastId) override;
    void beginHistory() override;
    void writeHistory(const HistoryRecord& record) override;
    std::int64_t endHistory() override;
    void commit() override;

private:
    [[noreturn]] void fail(const std::string& what) const;
    void exec(const char* sql) const;
    void bindAll(sqlite3_stmt* stmt, const CellValue* values, int count) const;
    // Steps insert_ once, bound to count values.
    void insert(const CellValue* values, int count);
    // The rows the named table holds.
    std::int64_t countOf(const std::string& table) const;

    std::string target_;
    NewFile file_;
    SqliteDb db_;
    SqliteStatement insert_;
    std::string table_;
    const char* firstKind_;
};
