/*
 * Wraps one libpq connection. The constructor connects, drops server notices, builds the name used
 * in every message, and fixes the session's schema path, string rules and encoding. exec, scalar
 * and column then run statements on it and turn any failure into CopyError (Target) prefixed with
 * that name. checkSuitable and whatOfTheProgramItHolds read the server's catalog for the
 * database's settings and for what of the program it already holds.
 */
#include "copy/ServerDatabase.h"

#include "copy/CopyError.h"

#include <cctype>
#include <cstring>

namespace {

// Lowercases, then takes the part after the dot up to any '@'; with no '@', find gives npos and
// substr takes the rest. Example: "C.UTF-8" gives "utf-8" and "en_US.utf8@euro" gives "utf8", both
// accepted; "C" has no dot and is refused.
bool isUtf8Locale(std::string locale)
{
    for (char& c : locale)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto dot = locale.find('.');
    if (dot == std::string::npos)
        return false;
    const std::string encoding = locale.substr(dot + 1, locale.find('@') - dot - 1);
    return encoding == "utf8" || encoding == "utf-8";
}

} // namespace

std::string ServerDatabase::messageOf(const char* message)
{
    // A null message gives "", and trailing spaces go with the line breaks.
    std::string s = message ? message : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool ServerDatabase::isServer(const std::string& text)
{
    // rfind at position 0 is a prefix test.
    if (text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0)
        return true;
    // Text without '=' is taken as a path; other text names a server only when libpq parses it as
    // key=value pairs.
    if (text.find('=') == std::string::npos)
        return false;
    char* error = nullptr;
    const PgOptions options(PQconninfoParse(text.c_str(), &error));
    const PgMemory message(error);
    return options != nullptr;
}

ServerDatabase::ServerDatabase(const std::string& connection)
    : connection_(PQconnectdb(connection.c_str()))
{
    // PQconnectdb returns null only when it cannot allocate the connection.
    if (!connection_)
        throw CopyError(CopyError::Kind::Target, "out of memory");
    if (PQstatus(connection_.get()) != CONNECTION_OK)
        throw CopyError(CopyError::Kind::Target,
                        "cannot connect to the database server: " + messageOf(PQerrorMessage(connection_.get())));
    // Notices the server sends are dropped instead of printed.
    PQsetNoticeProcessor(
        connection_.get(), [](void*, const char*) {}, nullptr);
    name_ = std::string("database ") + PQdb(connection_.get()) + " on " + PQhost(connection_.get());
    // standard_conforming_strings keeps backslashes literal in string constants; client_encoding
    // UTF8 has the server send and take text as UTF-8.
    exec("SET search_path = kampelo, pg_catalog, public, pg_temp; SET standard_conforming_strings = on; "
         "SET client_encoding = 'UTF8'",
         "settings");
}

void ServerDatabase::exec(const std::string& sql, const std::string& what)
{
    const PgResult result(PQexec(connection_.get(), sql.c_str()));
    // With several statements, this is the status of the last one's result.
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw CopyError(CopyError::Kind::Target,
                        name_ + ": " + what + ": " + messageOf(PQresultErrorMessage(result.get())));
}

std::string ServerDatabase::scalar(const std::string& sql)
{
    const PgResult result(PQexec(connection_.get(), sql.c_str()));
    // An empty result is refused as well, so a returned value always comes from a real first row.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) < 1)
        throw CopyError(CopyError::Kind::Target, name_ + ": " + messageOf(PQresultErrorMessage(result.get())));
    return PQgetvalue(result.get(), 0, 0);
}

std::vector<std::string> ServerDatabase::column(const std::string& sql)
{
    const PgResult result(PQexec(connection_.get(), sql.c_str()));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw CopyError(CopyError::Kind::Target, name_ + ": " + messageOf(PQresultErrorMessage(result.get())));
    std::vector<std::string> cells;
    cells.reserve(size_t(PQntuples(result.get())));
    for (int row = 0; row < PQntuples(result.get()); ++row)
        cells.emplace_back(PQgetvalue(result.get(), row, 0), size_t(PQgetlength(result.get(), row, 0)));
    return cells;
}

std::vector<std::string> ServerDatabase::publicTables()
{
    // The kinds are ordinary and partitioned tables, views, materialized views and foreign tables.
    return column(
        "SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p', 'v', 'm', 'f') ORDER BY c.relname");
}

void ServerDatabase::checkSuitable()
{
    const PgResult result(PQexec(connection_.get(),
                                 "SELECT pg_encoding_to_char(encoding), datcollate, datctype "
                                 "FROM pg_database WHERE datname = current_database()"));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1)
        throw CopyError(CopyError::Kind::Target, name_ + ": " + messageOf(PQresultErrorMessage(result.get())));
    const std::string encoding = PQgetvalue(result.get(), 0, 0);
    const std::string collate = PQgetvalue(result.get(), 0, 1);
    const std::string ctype = PQgetvalue(result.get(), 0, 2);
    // Example: UTF8 with LC_COLLATE en_US.UTF-8 is refused, because sorting must go byte by byte.
    if (encoding == "UTF8" && (collate == "C" || collate == "POSIX") && isUtf8Locale(ctype))
        return;
    throw CopyError(CopyError::Kind::Target,
                    name_ + " uses the encoding " + encoding + ", LC_COLLATE " + collate + " and LC_CTYPE " + ctype
                        + "; the program needs UTF8, C and a UTF-8 LC_CTYPE. Make the database with: createdb "
                          "--encoding=UTF8 --lc-collate=C --lc-ctype=C.UTF-8 --template=template0 NAME");
}

ServerDatabase::Held ServerDatabase::whatOfTheProgramItHolds()
{
    // to_regclass gives NULL instead of an error for a missing table, and the names are lowercase
    // because the server folds unquoted names; the subquery is NULL when there is no schema
    // kampelo.
    const PgResult result(PQexec(connection_.get(),
                                 "SELECT pg_catalog.to_regclass('public.kampelorivandra_tab1') IS NOT NULL "
                                 "OR pg_catalog.to_regclass('public.kampelorivandra_tab1_1') IS NOT NULL, "
                                 "(SELECT pg_catalog.pg_get_userbyid(n.nspowner) FROM pg_catalog.pg_namespace n "
                                 "WHERE n.nspname = 'kampelo')"));
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1)
        throw CopyError(CopyError::Kind::Target, name_ + ": " + messageOf(PQresultErrorMessage(result.get())));
    Held held;
    // libpq sends a boolean as the text "t" or "f".
    held.tables = std::strcmp(PQgetvalue(result.get(), 0, 0), "t") == 0;
    if (!PQgetisnull(result.get(), 0, 1))
        held.schemaOwner = PQgetvalue(result.get(), 0, 1);
    return held;
}
