#pragma once

#include "copy/RecordSink.h"
#include "copy/ServerDatabase.h"

#include <string>

// Writes the program's tables into an empty database on a server: the schema
// kampelo with its LIKE operators, both tables, the records (COPY, Ids as
// given), the change log and the trigram indexes of the search, all in one
// transaction. Nothing
// is visible to others before commit(); destroyed before that, the sink rolls
// everything back, so a failed copy leaves the database as it was.
class PostgresSink : public RecordSink {
public:
    // Connects to the database that connection names, checks that it suits the
    // program and holds none of its tables yet, and begins the transaction
    // that creates them; at commit every record gets its first version in the
    // change log, of the kind firstKind (HistoryTable's), and the log its
    // triggers. Raises CopyError (Target) otherwise.
    PostgresSink(const std::string& connection, const char* firstKind);
    ~PostgresSink() override;

    PostgresSink(const PostgresSink&) = delete;
    PostgresSink& operator=(const PostgresSink&) = delete;

    void beginTable(const std::string& table) override;
    // Raises CopyError when the server refuses a value: text it cannot hold
    // (a NUL character, bytes that are no UTF-8), or a main table's record
    // without a whole-number Id.
    void write(const CopyRecord& record) override;
    std::int64_t endTable(std::int64_t lastId) override;
    void beginHistory() override;
    void writeHistory(const HistoryRecord& record) override;
    std::int64_t endHistory() override;
    void commit() override;

private:
    [[noreturn]] void fail(const std::string& what) const;
    // Sends the buffered COPY lines.
    void flush();
    // Starts COPY into table_'s columns.
    void startCopy(const std::string& columns);
    // Appends one line of count values to the COPY.
    void copyLine(const CellValue* values, size_t count);
    // Sends the rest and ends the COPY.
    void endCopy();

    ServerDatabase database_;
    std::string table_;
    std::string buffer_;
    bool copying_ = false;
    bool committed_ = false;
    const char* firstKind_;
};
