/*
 * Reads the program's tables and change log from a server database in one read-only,
 * repeatable-read transaction, so every table comes from one snapshot. openTable and openHistory
 * first check that the table exists and then send a query. next and nextHistory take its rows one
 * at a time through nextRow, and closeTable drains the rest so a new query can be sent. table_,
 * reading_ and integerColumn_ belong to the query in progress.
 */
#include "copy/PostgresSource.h"

#include "copy/MissingTable.h"

#include <cstdlib>

namespace {

// Type numbers of the whole-number types (pg_type.oid): int8, int2, int4.
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23;

} // namespace

PostgresSource::PostgresSource(const std::string& connection)
    : database_(connection)
{
    database_.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", "begin");
}

void PostgresSource::fail(const std::string& what, CopyError::Kind kind) const
{
    throw CopyError(kind, database_.name() + ": table " + table_ + ": " + what);
}

RecordSource::TableFacts PostgresSource::openTable(const std::string& table)
{
    table_ = table;
    read_ = 0;
    if (database_.scalar("SELECT to_regclass('public." + table + "') IS NOT NULL") != "t")
        throw missingTable(database_.name(), table, database_.publicTables());
    TableFacts facts;
    if (table == kCopiedTables[0]) {
        // The last number the identity gave out, which a deleted record keeps taken.
        const std::string last
            = database_.scalar("SELECT pg_catalog.pg_sequence_last_value(pg_catalog.pg_get_serial_sequence('public."
                               + table + "', 'id')::regclass)");
        // An empty answer counts as last Id 0.
        facts.lastId = last.empty() ? 0 : std::strtoll(last.c_str(), nullptr, 10);
    }
    startRows("SELECT Id, Steekweoorden, Aantek, Stamp FROM public." + table + " ORDER BY Id");
    return facts;
}

void PostgresSource::startRows(const std::string& sql)
{
    // Single-row mode makes each PQgetResult return one row, so a large table is never held in
    // memory whole; libpq needs it set right after the query is sent.
    if (PQsendQuery(database_.handle(), sql.c_str()) != 1 || PQsetSingleRowMode(database_.handle()) != 1)
        fail(ServerDatabase::messageOf(PQerrorMessage(database_.handle())), CopyError::Kind::Damaged);
    reading_ = true;
    integerColumn_.clear();
}

bool PostgresSource::openHistory()
{
    if (database_.scalar("SELECT to_regclass('public.kampelorivandra_hist') IS NOT NULL") != "t")
        return false;
    table_ = "Kampelorivandra_hist";
    std::string sql = "SELECT ";
    for (const char* column : kHistoryColumns)
        sql += std::string(sql.size() > 7 ? ", " : "") + column;
    startRows(sql + " FROM public.Kampelorivandra_hist ORDER BY Change");
    return true;
}

bool PostgresSource::nextHistory(HistoryRecord& out)
{
    return nextRow(out.data(), int(out.size()));
}

bool PostgresSource::next(CopyRecord& out)
{
    if (!nextRow(out.data(), int(out.size())))
        return false;
    ++read_;
    return true;
}

bool PostgresSource::nextRow(CellValue* out, int columns)
{
    if (!reading_)
        return false;
    const PgResult result(PQgetResult(database_.handle()));
    // A null result means the results are used up, and it is handled as the end, like the final
    // TUPLES_OK result.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_TUPLES_OK;
    if (status == PGRES_TUPLES_OK) {
        // The end: the final result, then none.
        while (PgResult rest{PQgetResult(database_.handle())}) { }
        reading_ = false;
        return false;
    }
    if (status != PGRES_SINGLE_TUPLE) {
        const std::string message = ServerDatabase::messageOf(PQresultErrorMessage(result.get()));
        while (PgResult rest{PQgetResult(database_.handle())}) { }
        reading_ = false;
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        // A column the query names but the table lacks is reported as a missing table rather than
        // as damage.
        const bool missingColumn = state != nullptr && std::string(state) == "42703"; // undefined_column
        fail(message, missingColumn ? CopyError::Kind::MissingTable : CopyError::Kind::Damaged);
    }
    // Column types are learned from the first row of each query; startRows clears them for the
    // next one.
    if (integerColumn_.empty()) {
        for (int c = 0; c < columns; ++c) {
            const Oid type = PQftype(result.get(), c);
            integerColumn_.push_back(type == kInt8 || type == kInt2 || type == kInt4);
        }
    }
    for (int c = 0; c < columns; ++c) {
        CellValue& cell = out[c];
        if (PQgetisnull(result.get(), 0, c)) {
            cell = CellValue::null();
        } else if (integerColumn_[size_t(c)]) {
            // Integer columns arrive as decimal text, which strtoll turns into a number. Every
            // other non-null value is kept as its bytes, with PQgetlength giving their length.
            cell = CellValue::ofInteger(std::strtoll(PQgetvalue(result.get(), 0, c), nullptr, 10));
        } else {
            cell = CellValue::ofText(
                std::string(PQgetvalue(result.get(), 0, c), size_t(PQgetlength(result.get(), 0, c))));
        }
    }
    return true;
}

std::int64_t PostgresSource::closeTable()
{
    CopyRecord rest;
    // Draining the rows left ends the query, so read_ also counts the rows the caller never took.
    while (next(rest)) { }
    return read_;
}
