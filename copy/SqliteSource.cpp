/*
 * Reads the program's tables and change log from a SQLite file opened read-only. The constructor
 * starts one transaction, so every read of the copy sees the file as it stood at the first.
 * openTable checks that the table exists, prepares a select of the record columns in rowid order
 * and gathers the facts. next() then fills records through nextRow() and counts them in read_, and
 * closeTable() finalizes the select and returns that count. openHistory() and nextHistory() do the
 * same for the log, which may be absent.
 */
#include "copy/SqliteSource.h"

#include "copy/CopyError.h"
#include "copy/MissingTable.h"

#include <algorithm>

namespace {

// A table or column name in double quotes, inner quotes doubled.
std::string quoted(const std::string& name)
{
    // Example: a"b becomes "a""b".
    std::string q = "\"";
    for (char c : name) {
        q += c;
        if (c == '"')
            q += '"';
    }
    return q + '"';
}

} // namespace

SqliteSource::SqliteSource(const std::string& path)
    : path_(path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK)
        fail(raw ? sqlite3_errmsg(raw) : "cannot open");
    char* err = nullptr;
    // A deferred BEGIN takes its read lock at the first read and keeps it while the transaction
    // lasts, so a writer cannot change what later tables see.
    if (sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string m = err ? err : sqlite3_errmsg(db_.get());
        sqlite3_free(err);
        fail(m);
    }
}

void SqliteSource::fail(const std::string& what) const
{
    // Every failure of this source counts as damage, prefixed by the path.
    throw CopyError(CopyError::Kind::Damaged, path_ + ": " + what);
}

// bound goes to ?1 unless it is empty; a query that yields no row gives 0, as for a table without
// a row in sqlite_sequence.
std::int64_t SqliteSource::scalar(const std::string& sql, const std::string& bound) const
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    SqliteStatement stmt(raw);
    if (!bound.empty() && sqlite3_bind_text(raw, 1, bound.data(), int(bound.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE)
        return 0;
    if (rc != SQLITE_ROW)
        fail(sqlite3_errmsg(db_.get()));
    return sqlite3_column_int64(raw, 0);
}

RecordSource::TableFacts SqliteSource::openTable(const std::string& table)
{
    table_ = table;
    read_ = 0;
    // NOCASE finds a table named in another case, as SQLite matches names; when none matches, the
    // error lists the tables that exist.
    if (scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", table) == 0)
        throw missingTable(path_, table, tableNames());
    std::string sql = "SELECT ";
    for (int c = 0; c < 4; ++c)
        sql += std::string(c ? ", " : "") + quoted(kRecordColumns[c]);
    sql += " FROM " + quoted(table) + " ORDER BY rowid";
    sqlite3_stmt* raw = nullptr;
    // A prepare that fails here, such as for a missing column, is reported as a missing table, not
    // as damage.
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw CopyError(CopyError::Kind::MissingTable, path_ + ": table " + table + ": " + sqlite3_errmsg(db_.get()));
    rows_.reset(raw);

    TableFacts facts;
    facts.expectedCount = scalar("SELECT COUNT(*) FROM " + quoted(table), {});
    std::int64_t last = 0;
    // sqlite_sequence exists only once a table with AUTOINCREMENT does, and a select from it would
    // fail otherwise.
    if (scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'", {}) != 0)
        last = scalar("SELECT seq FROM sqlite_sequence WHERE name = ?1 COLLATE NOCASE", table);
    // Example: seq 200 with Ids up to 150 gives 200; no seq and Ids up to 150 give 150; Ids that
    // are not integers are skipped.
    facts.lastId = std::max(
        last, scalar("SELECT COALESCE(MAX(Id), 0) FROM " + quoted(table) + " WHERE typeof(Id) = 'integer'", {}));
    return facts;
}

std::vector<std::string> SqliteSource::tableNames() const
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(
            db_.get(),
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
            "ORDER BY name",
            -1, &raw, nullptr)
        != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    const SqliteStatement stmt(raw);
    std::vector<std::string> names;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        names.emplace_back(name ? name : "", size_t(sqlite3_column_bytes(raw, 0)));
    }
    if (rc != SQLITE_DONE)
        fail(sqlite3_errmsg(db_.get()));
    return names;
}

bool SqliteSource::next(CopyRecord& out)
{
    if (!nextRow(out.data(), int(out.size())))
        return false;
    ++read_;
    return true;
}

bool SqliteSource::openHistory()
{
    if (scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'Kampelorivandra_hist'", {}) == 0)
        return false;
    table_ = "Kampelorivandra_hist";
    std::string sql = "SELECT ";
    for (const char* column : kHistoryColumns)
        sql += std::string(sql.size() > 7 ? ", " : "") + quoted(column);
    sql += " FROM Kampelorivandra_hist ORDER BY Change";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    rows_.reset(raw);
    return true;
}

bool SqliteSource::nextHistory(HistoryRecord& out)
{
    if (nextRow(out.data(), int(out.size())))
        return true;
    // The log's select is finalized at its end, as there is no closeTable for it.
    rows_.reset();
    return false;
}

bool SqliteSource::nextRow(CellValue* out, int columns)
{
    const int rc = sqlite3_step(rows_.get());
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
        fail(sqlite3_errmsg(db_.get()));
    for (int c = 0; c < columns; ++c) {
        CellValue& v = out[c];
        // Each cell keeps the kind SQLite stored; SQLITE_NULL falls to the default.
        switch (sqlite3_column_type(rows_.get(), c)) {
        case SQLITE_INTEGER:
            v = CellValue::ofInteger(sqlite3_column_int64(rows_.get(), c));
            break;
        case SQLITE_FLOAT:
            v = CellValue::ofReal(sqlite3_column_double(rows_.get(), c));
            break;
        case SQLITE_TEXT: {
            // The stored bytes as they are: sqlite3_column_text converts nothing in a UTF-8 file.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(rows_.get(), c));
            v = CellValue::ofText(std::string(p ? p : "", size_t(sqlite3_column_bytes(rows_.get(), c))));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(rows_.get(), c));
            // A zero-length blob may come back as a null pointer, read as empty.
            v = CellValue::ofBlob(std::string(p ? p : "", size_t(sqlite3_column_bytes(rows_.get(), c))));
            break;
        }
        default:
            v = CellValue::null();
            break;
        }
    }
    return true;
}

std::int64_t SqliteSource::closeTable()
{
    // read_ counts what next() returned, apart from the COUNT in openTable, so the two can be
    // compared.
    rows_.reset();
    return read_;
}
