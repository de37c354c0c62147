#pragma once

#include "data/postgres/PostgresHandles.h"

#include <QByteArray>
#include <QString>

// Opening a connection to the server that a link names, ready for the
// program's statements: connected within the connect timeout, signed in, the
// program's own settings applied after the link's and the server's, and the
// database checked to be one that kampelo-makedb made.
class PostgresSignIn {
public:
    // A connection for connectionString (as PostgresConnectionString made
    // it from the link in linkFile, which messages name). Raises EngineError
    // when the server cannot be reached, does not let the user sign in,
    // refuses the settings, or holds a database unfit for the program.
    static PgConnection open(const QByteArray& connectionString, const QString& linkFile);
};
