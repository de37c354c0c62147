#pragma once

#include "data/postgres/PostgresHandles.h"

#include <QString>
#include <QStringList>

// The tests' database server, which test-server.sh starts for the server half
// of the suite. CTest runs that half with KAMPELO_TEST_SERVER naming the folder
// where test-server.sh wrote the server's address; the program itself reads no
// environment variable.
class TestServer {
public:
    // The exit code that CTest reports as a skipped test.
    static constexpr int kSkipExitCode = 77;
    // The ordinary user that the program signs in as, owner of the test databases.
    static constexpr const char* kUser = "kampelo";

    // Whether this run is the server half of the suite (KAMPELO_TEST_SERVER is set).
    static bool chosen();

    // "host=... port=..." of the running server. When there is none (no server
    // packages), prints the reason and ends the process with kSkipExitCode.
    static QString address();

    // The operating-system user that the server runs as.
    static QString serverUser();

    // A connection string for database as user: the server's address and
    // the given names, nothing taken from the environment.
    static QString connectionString(const QString& database, const QString& user = QString::fromLatin1(kUser));

    // A connection to database as user, with standard_conforming_strings on
    // and a search path that finds the program's LIKE operators as the
    // program's does, but creates tables in public. Raises std::runtime_error
    // when it fails.
    static PgConnection connect(const QString& database, const QString& user = QString::fromLatin1(kUser));

    // Runs sql (one or more statements) on connection; returns the last result.
    // Raises std::runtime_error with the server's message.
    static PgResult exec(PGconn* connection, const QString& sql);

    // Creates a new database owned by kUser with the encoding and collation
    // that kampelo-makedb asks for, and, when withSchema, what kampelo-makedb
    // puts in it. Returns its name.
    static QString createDatabase(bool withSchema);
    // Drops database, ending any connection to it.
    static void dropDatabase(const QString& database);

    // Writes a link file at path whose link table holds rows, one connection string each.
    static void writeLinkFile(const QString& path, const QStringList& rows);
};
