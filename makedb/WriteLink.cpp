/*
 * Writes the link file that sends the program to a server database. writeLink first has
 * PostgresConnectionString check the string, turning its EngineError into a ToolError with the
 * user's message. It then writes the link table into NewFile's temporary file through writeTable
 * and commits that file into place. Last, it tells the user where the file goes and, for a
 * connection over the network, which certificate goes beside it.
 */
#include "makedb/WriteLink.h"

#include "copy/CopyError.h"
#include "copy/NewFile.h"
#include "data/ServerLink.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/sqlite/SqliteHandles.h"
#include "makedb/ToolError.h"

#include <sqlite3.h>

namespace MakeDb {
namespace {

// Raises CopyError (Target) for the failure of the last call on db.
[[noreturn]] void failed(sqlite3* db, const std::string& file)
{
    // SQLite gives no handle only when it cannot allocate one, hence the out-of-memory text for a
    // null db.
    throw CopyError(CopyError::Kind::Target, file + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Writes the link table with its one row into the empty SQLite file at path.
void writeTable(const std::string& path, const std::string& connection, const std::string& file)
{
    sqlite3* raw = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so the temporary file must already exist; SqliteDb owns
    // the handle from here on, closing it on every path.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const SqliteDb db(raw);
    if (rc != SQLITE_OK)
        failed(raw, file);
    // One TEXT column, named ConnectionString, holding the string as given.
    const std::string create = std::string("CREATE TABLE ") + ServerLink::kTable + " (ConnectionString TEXT)";
    if (sqlite3_exec(db.get(), create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failed(db.get(), file);
    sqlite3_stmt* rawInsert = nullptr;
    const std::string insertSql = std::string("INSERT INTO ") + ServerLink::kTable + " VALUES (?)";
    if (sqlite3_prepare_v2(db.get(), insertSql.c_str(), -1, &rawInsert, nullptr) != SQLITE_OK)
        failed(db.get(), file);
    // Declared after db, so the statement is finalized before the database is closed.
    const SqliteStatement insert(rawInsert);
    if (sqlite3_bind_text(rawInsert, 1, connection.data(), int(connection.size()), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_step(rawInsert) != SQLITE_DONE)
        failed(db.get(), file);
}

} // namespace

void writeLink(const Link& link, std::ostream& out)
{
    NewFile file(link.file);
    bool overNetwork = false;
    try {
        // The string is checked before anything is written, so an unfit string leaves no file
        // behind.
        overNetwork = PostgresConnectionString::overNetwork(QString::fromStdString(link.connection));
    } catch (const EngineError& e) {
        throw ToolError(UserMessages::of(e, QString::fromStdString(link.file), true).toStdString());
    }
    writeTable(file.temporary(), link.connection, link.file);
    file.commit();
    out << "Wrote the link file " << link.file << " to the server database \"" << link.connection << "\".\n"
        << "Put it in place of the database file Kampelorivandra.mdb that the program opens (beside the program, or "
           "where the link there leads), where nobody but root or its user may change it: the program then works on "
           "that server database.\n";
    // Only a connection over the network needs the root certificate beside the link.
    if (overNetwork) {
        out << "Beside it, as " << PostgresConnectionString::kRootCertificate
            << ", put the office's root certificate that signed the server's certificate: the program checks the "
               "server against it before it sends anything.\n";
    }
}

} // namespace MakeDb
