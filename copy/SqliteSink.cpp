/*
 * Writes a new SQLite file through NewFile's temporary name. The constructor opens it, turns off
 * the journal, begins the one transaction and creates the tables and the change log. For each
 * table, beginTable prepares an insert, write adds records, and endTable finalizes it, moves the
 * sequence on and counts. The log goes the same way through beginHistory, writeHistory and
 * endHistory. commit() finishes the log, commits, closes the connection and only then has NewFile
 * put the file under its name.
 */
#include "copy/SqliteSink.h"

#include "copy/CopyError.h"
#include "copy/History.h"
#include "copy/Schema.h"
#include "data/engine/UserName.h"

#include <iterator>

SqliteSink::SqliteSink(const std::string& target, const char* firstKind)
    : target_(target)
    , file_(target)
    , firstKind_(firstKind)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file_.temporary().c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK)
        fail(raw ? sqlite3_errmsg(raw) : "cannot open");
    // No rollback journal: a failed copy throws the whole file away instead.
    exec("PRAGMA journal_mode = OFF");
    // FULL makes SQLite sync the file at COMMIT, before commit() renames it into place.
    exec("PRAGMA synchronous = FULL");
    // Every table, record, sequence update and log row goes into this one transaction, ended by
    // COMMIT in commit().
    exec("BEGIN");
    exec(kKampelorivandraSchema);
    History::makeTable(db_.get(), target_);
}

// The statement and the connection close before the file's temporary name goes.
SqliteSink::~SqliteSink() = default;

void SqliteSink::fail(const std::string& what) const
{
    throw CopyError(CopyError::Kind::Target, target_ + ": " + what);
}

void SqliteSink::exec(const char* sql) const
{
    char* err = nullptr;
    // sqlite3_exec allocates err; it is freed once copied, and sqlite3_errmsg stands in when none
    // was given.
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string m = err ? err : sqlite3_errmsg(db_.get());
        sqlite3_free(err);
        fail(m);
    }
}

void SqliteSink::beginTable(const std::string& table)
{
    table_ = table;
    // The Id is always bound, so the main table keeps the source's numbers instead of giving new
    // ones; the statement is prepared once per table and reused for each record.
    const std::string sql = "INSERT INTO \"" + table + "\" (Id, Steekweoorden, Aantek, Stamp) VALUES (?1, ?2, ?3, ?4)";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    insert_.reset(raw);
}

void SqliteSink::bindAll(sqlite3_stmt* stmt, const CellValue* values, int count) const
{
    for (int c = 0; c < count; ++c) {
        const CellValue& v = values[c];
        int rc = SQLITE_OK;
        switch (v.kind) {
        case CellValue::Kind::Null:
            rc = sqlite3_bind_null(stmt, c + 1);
            break;
        case CellValue::Kind::Integer:
            rc = sqlite3_bind_int64(stmt, c + 1, v.integer);
            break;
        case CellValue::Kind::Real:
            rc = sqlite3_bind_double(stmt, c + 1, v.real);
            break;
        case CellValue::Kind::Text:
            // SQLITE_STATIC binds without copying; insert() steps and clears the bindings before
            // the record can go away.
            rc = sqlite3_bind_text64(stmt, c + 1, v.bytes.data(), v.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        case CellValue::Kind::Blob:
            rc = sqlite3_bind_blob64(stmt, c + 1, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK)
            fail(table_ + ": " + sqlite3_errmsg(db_.get()));
    }
}

void SqliteSink::write(const CopyRecord& record)
{
    // In the main table Id is the row key: a NULL there would get a fresh number, so only an
    // integer is let through.
    if (table_ == "Kampelorivandra_tab1" && record[0].kind != CellValue::Kind::Integer)
        fail(table_ + ": a record without a whole-number Id cannot keep its Id");
    insert(record.data(), int(record.size()));
}

void SqliteSink::insert(const CellValue* values, int count)
{
    bindAll(insert_.get(), values, count);
    const int rc = sqlite3_step(insert_.get());
    // Reset and cleared before the check, so the statement is ready for the next record and holds
    // no pointer into this one.
    sqlite3_reset(insert_.get());
    sqlite3_clear_bindings(insert_.get());
    if (rc != SQLITE_DONE)
        fail(table_ + ": " + sqlite3_errmsg(db_.get()));
}

void SqliteSink::beginHistory()
{
    table_ = "Kampelorivandra_hist";
    std::string columns;
    std::string values;
    // Example with columns a, b, c: columns becomes "a, b, c" and values "?1, ?2, ?3".
    for (size_t c = 0; c < std::size(kHistoryColumns); ++c) {
        columns += std::string(c > 0 ? ", " : "") + kHistoryColumns[c];
        values += std::string(c > 0 ? ", ?" : "?") + std::to_string(c + 1);
    }
    const std::string sql = "INSERT INTO Kampelorivandra_hist (" + columns + ") VALUES (" + values + ")";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    insert_.reset(raw);
}

void SqliteSink::writeHistory(const HistoryRecord& record)
{
    insert(record.data(), int(record.size()));
}

std::int64_t SqliteSink::endHistory()
{
    // The insert statement is finalized before the count.
    insert_.reset();
    return countOf(table_);
}

std::int64_t SqliteSink::countOf(const std::string& table) const
{
    // Runs inside the open transaction, so the rows written so far are counted.
    const std::string sql = "SELECT COUNT(*) FROM \"" + table + "\"";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    const SqliteStatement stmt(raw);
    if (sqlite3_step(raw) != SQLITE_ROW)
        fail(sqlite3_errmsg(db_.get()));
    return sqlite3_column_int64(raw, 0);
}

std::int64_t SqliteSink::endTable(std::int64_t lastId)
{
    insert_.reset();
    // Only the main table has an autonumber: its sequence continues after lastId.
    if (table_ == "Kampelorivandra_tab1" && lastId > 0) {
        sqlite3_stmt* raw = nullptr;
        // The sequence row is replaced when the subquery finds its rowid and added when it gives
        // NULL; seq becomes the larger of lastId and what it held. Example: records up to Id 150
        // left seq at 150; lastId 120 keeps 150, lastId 200 sets 200, so the next Id is 201.
        const char* sql = "INSERT OR REPLACE INTO sqlite_sequence (rowid, name, seq) VALUES ("
                          "(SELECT rowid FROM sqlite_sequence WHERE name = ?1), ?1, "
                          "MAX(?2, COALESCE((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0)))";
        if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db_.get()));
        SqliteStatement stmt(raw);
        if (sqlite3_bind_text(raw, 1, table_.data(), int(table_.size()), SQLITE_TRANSIENT) != SQLITE_OK
            || sqlite3_bind_int64(raw, 2, lastId) != SQLITE_OK || sqlite3_step(raw) != SQLITE_DONE)
            fail(sqlite3_errmsg(db_.get()));
    }
    return countOf(table_);
}

void SqliteSink::commit()
{
    // The log's first versions and triggers join the transaction before COMMIT.
    History::finish(db_.get(), target_, firstKind_, processUserName().toStdString());
    exec("COMMIT");
    // release() hands over the connection so it is closed once, here, and before file_.commit()
    // renames the file.
    if (sqlite3_close_v2(db_.release()) != SQLITE_OK)
        fail("cannot close the new file");
    file_.commit();
}
