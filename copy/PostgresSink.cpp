#include "copy/PostgresSink.h"

#include "copy/CopyError.h"
#include "copy/CopyText.h"
#include "copy/History.h"
#include "copy/ServerSchema.h"

#include <charconv>

namespace {

// Bytes of COPY's text format sent at a time.
constexpr size_t kChunk = 1 << 16;

// value as a field of COPY's text format: NULL as \N; a backslash, a line
// break, a carriage return and a tab escaped; everything else as it is.
void appendField(std::string& out, const CellValue& value)
{
    switch (value.kind) {
    case CellValue::Kind::Null:
        out += "\\N";
        return;
    case CellValue::Kind::Integer:
        out += std::to_string(value.integer);
        return;
    case CellValue::Kind::Real: {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.real).ptr;
        out.append(digits, end);
        return;
    }
    case CellValue::Kind::Text:
    case CellValue::Kind::Blob:
        CopyText::appendEscaped(out, value.bytes);
        return;
    }
}

} // namespace

PostgresSink::PostgresSink(const std::string& connection, const char* firstKind)
    : database_(connection)
    , firstKind_(firstKind)
{
    database_.checkSuitable();
    const ServerDatabase::Held held = database_.whatOfTheProgramItHolds();
    if (held.tables) {
        throw CopyError(CopyError::Kind::Target,
                        database_.name() + " holds the program's tables already; it is left as it is");
    }
    if (!held.schemaOwner.empty()) {
        // Never half made by this tool, which makes everything in one
        // transaction: another role's schema could hold its own operators.
        throw CopyError(CopyError::Kind::Target,
                        database_.name() + " holds the schema kampelo, owned by the role " + held.schemaOwner
                            + ", but not the program's tables; it is left as it is. Unless that schema is known, "
                              "drop it (DROP SCHEMA kampelo CASCADE, as its owner or the server's superuser) and "
                              "run this again.");
    }
    database_.exec("BEGIN", "begin");
    database_.exec(kKampelorivandraServerSchema, "creating the tables");
    History::makeTable(database_);
}

PostgresSink::~PostgresSink()
{
    // Without commit, closing the connection rolls the transaction back.
}

void PostgresSink::fail(const std::string& what) const
{
    throw CopyError(CopyError::Kind::Target, database_.name() + ": " + what);
}

void PostgresSink::beginTable(const std::string& table)
{
    table_ = table;
    startCopy("Id, Steekweoorden, Aantek, Stamp");
}

void PostgresSink::startCopy(const std::string& columns)
{
    const std::string sql = "COPY public." + table_ + " (" + columns + ") FROM STDIN";
    const PgResult result(PQexec(database_.handle(), sql.c_str()));
    if (PQresultStatus(result.get()) != PGRES_COPY_IN)
        fail(table_ + ": " + ServerDatabase::messageOf(PQresultErrorMessage(result.get())));
    copying_ = true;
}

void PostgresSink::copyLine(const CellValue* values, size_t count)
{
    for (size_t c = 0; c < count; ++c) {
        if (c > 0)
            buffer_ += '\t';
        appendField(buffer_, values[c]);
    }
    buffer_ += '\n';
    if (buffer_.size() >= kChunk)
        flush();
}

void PostgresSink::beginHistory()
{
    table_ = "Kampelorivandra_hist";
    std::string columns;
    for (const char* column : kHistoryColumns)
        columns += std::string(columns.empty() ? "" : ", ") + column;
    startCopy(columns);
}

void PostgresSink::writeHistory(const HistoryRecord& record)
{
    copyLine(record.data(), record.size());
}

std::int64_t PostgresSink::endHistory()
{
    endCopy();
    return std::stoll(database_.scalar("SELECT count(*) FROM public." + table_));
}

void PostgresSink::write(const CopyRecord& record)
{
    if (table_ == kCopiedTables[0] && record[0].kind != CellValue::Kind::Integer)
        fail(table_ + ": a record without a whole-number Id cannot keep its Id");
    copyLine(record.data(), record.size());
}

void PostgresSink::flush()
{
    if (!buffer_.empty() && PQputCopyData(database_.handle(), buffer_.data(), int(buffer_.size())) != 1)
        fail(table_ + ": " + ServerDatabase::messageOf(PQerrorMessage(database_.handle())));
    buffer_.clear();
}

void PostgresSink::endCopy()
{
    flush();
    copying_ = false;
    if (PQputCopyEnd(database_.handle(), nullptr) != 1)
        fail(table_ + ": " + ServerDatabase::messageOf(PQerrorMessage(database_.handle())));
    std::string error;
    while (PgResult result{PQgetResult(database_.handle())}) {
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK && error.empty())
            error = ServerDatabase::messageOf(PQresultErrorMessage(result.get()));
    }
    if (!error.empty())
        fail(table_ + ": " + error);
}

std::int64_t PostgresSink::endTable(std::int64_t lastId)
{
    endCopy();
    // Only the main table numbers its records: the next Id follows lastId or
    // the largest Id written, whichever is larger.
    if (table_ == kCopiedTables[0]) {
        // Marked as given out, so that the number reads back as the last one
        // given; an empty table without one starts at 1.
        database_.exec("SELECT CASE WHEN m > 0 THEN pg_catalog.setval(s, m, true) ELSE pg_catalog.setval(s, 1, false) "
                       "END FROM (SELECT pg_catalog.pg_get_serial_sequence('public.kampelorivandra_tab1', 'id') AS s, "
                       "GREATEST("
                           + std::to_string(lastId)
                           + ", (SELECT max(Id) FROM public.Kampelorivandra_tab1), 0) "
                             "AS m) AS x",
                       "setting the next Id");
    }
    return std::stoll(database_.scalar("SELECT count(*) FROM public." + table_));
}

void PostgresSink::commit()
{
    History::finish(database_, firstKind_);
    database_.exec(kKampelorivandraServerIndexes, "making the search's indexes");
    database_.exec("COMMIT", "commit");
    committed_ = true;
}
