/*
 * Runs the change log's three commands on a database file or a server database, each entry point
 * dispatching on ServerDatabase::isServer. On a file, File opens and checks the SQLite file, and
 * its destructor rolls back a transaction left open, so a throw changes nothing. On a server,
 * ServerDatabase carries the connection and statements go through libpq directly. Adding takes a
 * write lock before checking for the log, so no writer slips in between the check and the add.
 * Showing writes plain CSV with the columns of kPrinted, and pruning deletes old versions while
 * keeping each record's latest.
 */
#include "makedb/HistoryCommands.h"

#include "copy/CopyError.h"
#include "copy/History.h"
#include "copy/ServerDatabase.h"
#include "data/engine/FileKind.h"
#include "data/engine/HistoryTable.h"
#include "data/engine/UserName.h"
#include "data/sqlite/SqliteHandles.h"
#include "formats/Csv.h"
#include "makedb/ToolError.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace MakeDb {
namespace {

// The columns --history prints, in order.
const std::vector<const char*> kPrinted
    = {HistoryTable::kId,        HistoryTable::kVersion,  HistoryTable::kKind,  HistoryTable::kChangedAt,
       HistoryTable::kChangedBy, HistoryTable::kKeywords, HistoryTable::kNotes, HistoryTable::kStamp};

// Joins kPrinted with ", " between names, no separator before the first, for use in the SELECT
// lists below.
std::string printedColumns()
{
    std::string out;
    for (const char* column : kPrinted)
        out += std::string(out.empty() ? "" : ", ") + column;
    return out;
}

std::string noLog(const std::string& name)
{
    return name + " keeps no change log; kampelo-makedb --add-history gives it one";
}

// One of the program's database files, open; raises ToolError for anything else.
class File {
public:
    // The file's kind is checked before opening so that each wrong kind gets its own message.
    // write picks read-write or read-only, and a file that does not exist is never created.
    File(const std::string& path, bool write)
        : path_(path)
    {
        const FileKind kind = FileKind::of(path);
        if (kind.kind() == FileKind::Kind::Missing)
            throw ToolError(path + " cannot be read");
        if (kind.isJet())
            throw ToolError(path
                            + " is a Jet database; copy it into a new database file with kampelo-makedb --copy, "
                              "which gives the new file its change log");
        if (kind.kind() == FileKind::Kind::Unknown)
            throw ToolError(path + " is none of the program's database files");
        sqlite3* raw = nullptr;
        const int rc
            = sqlite3_open_v2(path.c_str(), &raw, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
        // The handle is owned before rc is checked, since SQLite may return one even when opening
        // fails, and it must still be closed.
        db_.reset(raw);
        if (rc != SQLITE_OK)
            fail(raw != nullptr ? sqlite3_errmsg(raw) : "cannot open");
        // Waits up to 5000 ms for another connection's lock before a statement reports busy.
        sqlite3_busy_timeout(raw, 5000);
    }

    sqlite3* handle() const { return db_.get(); }
    const std::string& path() const { return path_; }

    [[noreturn]] void fail(const std::string& what) const { throw ToolError(path_ + ": " + what); }

    // Runs SQL with no result rows and throws ToolError with SQLite's message, prefixed by the
    // path, on failure.
    void exec(const char* sql) const
    {
        char* err = nullptr;
        if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string m = err != nullptr ? err : sqlite3_errmsg(db_.get());
            sqlite3_free(err);
            fail(m);
        }
    }

    SqliteStatement prepare(const std::string& sql) const
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db_.get()));
        return SqliteStatement(raw);
    }

    bool hasMainTable() const
    {
        // Counts tables of that exact name in the schema, so the result is 0 or 1.
        const SqliteStatement s
            = prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'Kampelorivandra_tab1'");
        if (sqlite3_step(s.get()) != SQLITE_ROW)
            fail(sqlite3_errmsg(db_.get()));
        return sqlite3_column_int64(s.get(), 0) > 0;
    }

    // Rolls back a transaction still open.
    ~File()
    {
        // autocommit is 0 exactly while a transaction is open. Any throw after BEGIN therefore
        // rolls back here, and the normal paths COMMIT before leaving.
        if (db_ && sqlite3_get_autocommit(db_.get()) == 0)
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

private:
    std::string path_;
    SqliteDb db_;
};

// The server database, connected, holding the program's tables.
void checkServerTables(ServerDatabase& database)
{
    // to_regclass gives NULL for a missing table, and libpq prints a true boolean as "t".
    if (database.scalar("SELECT to_regclass('public.kampelorivandra_tab1') IS NOT NULL") != "t")
        throw ToolError(database.name() + " holds none of the program's tables");
}

std::int64_t logged(ServerDatabase& database)
{
    // The rows now in the history table, taken after History::add inside the same transaction.
    return std::stoll(database.scalar("SELECT count(*) FROM public.kampelorivandra_hist"));
}

void addToFile(const std::string& path, std::ostream& out)
{
    // BEGIN IMMEDIATE takes the write lock at once, so the check for the log and the adding happen
    // with no other writer between.
    File file(path, true);
    // Other writers wait until the log is whole, its triggers included.
    file.exec("BEGIN IMMEDIATE");
    if (!file.hasMainTable())
        file.fail("holds none of the program's tables");
    if (History::onFile(file.handle(), path)) {
        out << path << " has its change log already; nothing was changed\n";
        return;
    }
    History::add(file.handle(), path, HistoryTable::kAsFound, processUserName().toStdString());
    // The rows changed on this connection, which was opened in this function, so no earlier work
    // is counted.
    const std::int64_t records = sqlite3_total_changes64(file.handle());
    file.exec("COMMIT");
    out << path << ": change log added, " << records << " records as found\n";
}

void addToServer(const std::string& connection, std::ostream& out)
{
    ServerDatabase database(connection);
    // The share row exclusive lock conflicts with the locks that inserts, updates and deletes
    // take, and with itself, so writes to the main table wait until COMMIT or ROLLBACK.
    database.exec("BEGIN", "begin");
    checkServerTables(database);
    // Other writers wait until the log is whole, its triggers included.
    database.exec("LOCK TABLE public.kampelorivandra_tab1 IN SHARE ROW EXCLUSIVE MODE", "locking the table");
    if (History::onServer(database)) {
        // Nothing was written, so the transaction is rolled back rather than committed.
        database.exec("ROLLBACK", "rollback");
        out << database.name() << " has its change log already; nothing was changed\n";
        return;
    }
    History::add(database, HistoryTable::kAsFound);
    const std::int64_t records = logged(database);
    database.exec("COMMIT", "commit");
    out << database.name() << ": change log added, " << records << " records as found\n";
}

using Field = std::optional<std::string_view>;

// A value as it goes into the CSV: nullopt for NULL, else its bytes.
Field fieldOf(sqlite3_stmt* s, int column)
{
    if (sqlite3_column_type(s, column) == SQLITE_NULL)
        return std::nullopt;
    // The blob is read before its length, as SQLite requires. A zero-length value may come back as
    // a null pointer, so it becomes an empty view.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
    const int length = sqlite3_column_bytes(s, column);
    return std::string_view(bytes != nullptr ? bytes : "", size_t(length));
}

// The plain CSV of the log on out, its header written.
Csv::Writer plainCsv(std::ostream& out)
{
    // The writer is returned by value with its header already written, so each caller only adds
    // rows and finishes.
    Csv::Writer writer(out, "standard output", Csv::Form::Plain);
    writer.header(std::vector<std::string>(kPrinted.begin(), kPrinted.end()));
    return writer;
}

void showFromFile(const ShowHistory& command, std::ostream& out)
{
    File file(command.database, false);
    // A read transaction makes the check for the log and the SELECT see the same state of the
    // file.
    file.exec("BEGIN");
    if (!History::onFile(file.handle(), command.database))
        throw ToolError(noLog(command.database));
    const SqliteStatement s = file.prepare("SELECT " + printedColumns() + " FROM Kampelorivandra_hist"
                                           + (command.id ? " WHERE Id = ?1" : "") + " ORDER BY Change");
    if (command.id && sqlite3_bind_int64(s.get(), 1, *command.id) != SQLITE_OK)
        file.fail(sqlite3_errmsg(file.handle()));
    Csv::Writer csv = plainCsv(out);
    int rc = SQLITE_ROW;
    std::vector<Field> fields(kPrinted.size());
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        for (size_t c = 0; c < kPrinted.size(); ++c)
            fields[c] = fieldOf(s.get(), int(c));
        csv.row(fields);
    }
    // SQLITE_DONE is the only normal end; any other code stops the output with SQLite's message.
    if (rc != SQLITE_DONE)
        file.fail(sqlite3_errmsg(file.handle()));
    csv.finish();
}

void showFromServer(const ShowHistory& command, std::ostream& out)
{
    ServerDatabase database(command.database);
    if (!History::onServer(database))
        throw ToolError(noLog(database.name()));
    // Without an Id no parameter is sent, so the empty string in values is never read.
    const std::string id = command.id ? std::to_string(*command.id) : std::string();
    const char* values[1] = {id.c_str()};
    const std::string sql = "SELECT " + printedColumns() + " FROM public.Kampelorivandra_hist"
        + (command.id ? " WHERE Id = $1" : "") + " ORDER BY Change";
    const PgResult result(
        PQexecParams(database.handle(), sql.c_str(), command.id ? 1 : 0, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw ToolError(database.name() + ": " + ServerDatabase::messageOf(PQresultErrorMessage(result.get())));
    Csv::Writer csv = plainCsv(out);
    std::vector<Field> fields(kPrinted.size());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        for (int c = 0; c < int(kPrinted.size()); ++c) {
            // PQgetvalue gives an empty string for NULL, so nulls are told apart through
            // PQgetisnull.
            if (PQgetisnull(result.get(), r, c))
                fields[size_t(c)] = std::nullopt;
            else
                fields[size_t(c)]
                    = std::string_view(PQgetvalue(result.get(), r, c), size_t(PQgetlength(result.get(), r, c)));
        }
        csv.row(fields);
    }
    csv.finish();
}

// Removes what is older than before, each record's latest version kept.
constexpr const char* kPruneFile = "DELETE FROM Kampelorivandra_hist WHERE ChangedAt < ?1 AND Version < "
                                   "(SELECT max(l.Version) FROM Kampelorivandra_hist AS l "
                                   "WHERE l.Id = Kampelorivandra_hist.Id)";
// The same rule on the server; $1 is sent as text and converted to changedat's type by PostgreSQL.
constexpr const char* kPruneServer = "DELETE FROM public.kampelorivandra_hist AS h WHERE h.changedat < $1 AND "
                                     "h.version < (SELECT max(l.version) FROM public.kampelorivandra_hist AS l "
                                     "WHERE l.id = h.id)";

void say(std::ostream& out, const std::string& name, std::int64_t removed, const std::string& before)
{
    // Singular only for exactly one: 1 version, 0 versions, 3 versions.
    out << name << ": " << removed << (removed == 1 ? " version" : " versions") << " changed before " << before
        << " removed\n";
}

void pruneFile(const PruneHistory& command, std::ostream& out)
{
    File file(command.database, true);
    // The write lock is taken first, so the check for the log and the delete see the same file.
    file.exec("BEGIN IMMEDIATE");
    if (!History::onFile(file.handle(), command.database))
        throw ToolError(noLog(command.database));
    const SqliteStatement s = file.prepare(kPruneFile);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the date.
    if (sqlite3_bind_text(s.get(), 1, command.before.data(), int(command.before.size()), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_step(s.get()) != SQLITE_DONE)
        file.fail(sqlite3_errmsg(file.handle()));
    // Counts only the rows the DELETE itself removed.
    const std::int64_t removed = sqlite3_changes64(file.handle());
    file.exec("COMMIT");
    say(out, command.database, removed, command.before);
}

void pruneServer(const PruneHistory& command, std::ostream& out)
{
    ServerDatabase database(command.database);
    if (!History::onServer(database))
        throw ToolError(noLog(database.name()));
    const char* values[1] = {command.before.c_str()};
    // A single statement outside BEGIN runs in its own transaction, so the prune is all or
    // nothing.
    const PgResult result(PQexecParams(database.handle(), kPruneServer, 1, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw ToolError(database.name() + ": " + ServerDatabase::messageOf(PQresultErrorMessage(result.get())));
    // PQcmdTuples gives the removed count as text, "3" for three rows.
    say(out, database.name(), std::stoll(PQcmdTuples(result.get())), command.before);
}

} // namespace

void addHistory(const AddHistory& command, std::ostream& out)
{
    if (ServerDatabase::isServer(command.database))
        addToServer(command.database, out);
    else
        addToFile(command.database, out);
}

void showHistory(const ShowHistory& command, std::ostream& out)
{
    if (ServerDatabase::isServer(command.database))
        showFromServer(command, out);
    else
        showFromFile(command, out);
}

void pruneHistory(const PruneHistory& command, std::ostream& out)
{
    if (ServerDatabase::isServer(command.database))
        pruneServer(command, out);
    else
        pruneFile(command, out);
}

} // namespace MakeDb
