#pragma once

#include "data/postgres/PostgresHandles.h"

#include <cstdint>
#include <string>
#include <vector>

// A database on a server that the tool writes or reads, named by a libpq
// connection string ("host=db.example dbname=kampelo user=admin") or a
// postgresql:// URI. The tool connects as libpq does for any command-line
// program (a password may come from the string, the environment or ~/.pgpass).
class ServerDatabase {
public:
    // Whether text names a server rather than a file: a postgresql:// or
    // postgres:// URI, or key=value pairs that libpq reads. Raises nothing.
    static bool isServer(const std::string& text);

    // A message of libpq's without its closing line break. Raises nothing.
    static std::string messageOf(const char* message);

    // Connects. Raises CopyError (Target) with libpq's message when the server
    // cannot be reached or refuses the sign-in.
    explicit ServerDatabase(const std::string& connection);

    // "database D on H" for messages, never the password. Raises nothing.
    const std::string& name() const { return name_; }
    PGconn* handle() const { return connection_.get(); }

    // Raises CopyError (Target) unless the database holds its text as UTF-8,
    // sorts it byte by byte (LC_COLLATE C) and knows every letter's case (a
    // UTF-8 LC_CTYPE), as the program expects; the message tells how to make one.
    void checkSuitable();

    // What the database holds of the program's already.
    struct Held {
        bool tables = false;     // either of the program's tables
        std::string schemaOwner; // the owner of the schema kampelo; empty when there is none
    };
    // Raises CopyError.
    Held whatOfTheProgramItHolds();

    // Runs sql (one or more statements). Raises CopyError (Target) with the
    // server's message, prefixed by what.
    void exec(const std::string& sql, const std::string& what);

    // The first cell of the result of sql, empty for NULL. Raises CopyError.
    std::string scalar(const std::string& sql);

    // The first cell of every row of the result of sql, empty for NULL.
    // Raises CopyError.
    std::vector<std::string> column(const std::string& sql);

    // The names of the tables in the schema public, in order. Raises CopyError.
    std::vector<std::string> publicTables();

private:
    PgConnection connection_;
    std::string name_;
};
