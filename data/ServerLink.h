#pragma once

#include <QString>

#include <optional>

class SqliteEngine;

// The link file: a database file beside the executable that holds, instead of
// the program's tables, the table Kampelorivandra_link with one column
// ConnectionString and exactly one row, the connection string of the database
// server to use. Nothing else in such a file is used.
class ServerLink {
public:
    static constexpr const char* kTable = "Kampelorivandra_link";
    // The longest connection string a link may hold, in bytes.
    static constexpr int kMaxBytes = 4096;

    // The connection string in file, or nullopt when file holds no link table
    // and is the database itself. Raises EngineError (fromEngine(), with the
    // engine's words where it gives any) when the link table is a view
    // (LinkNotATable), cannot be read within kMaxBytes (LinkUnreadable), holds
    // no row or several (LinkRows), or an empty connection string (LinkEmpty).
    // Reads no more than kMaxBytes, whatever the file holds.
    static std::optional<QString> connectionStringIn(SqliteEngine& file);
};
