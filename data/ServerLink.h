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

    // The connection string in file (opened from path, named in messages), or
    // nullopt when file holds no link table and is the database itself.
    // Raises EngineError when the link table holds no row, several rows, or an
    // empty connection string.
    static std::optional<QString> connectionStringIn(SqliteEngine& file, const QString& path);
};
