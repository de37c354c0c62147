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

    // The connection string in file (opened from path, named in messages), or
    // nullopt when file holds no link table and is the database itself.
    // Raises EngineError when the link table is a view, holds no row, several
    // rows, an empty connection string or one longer than kMaxBytes. Reads no
    // more than that, whatever the file holds.
    static std::optional<QString> connectionStringIn(SqliteEngine& file, const QString& path);
};
