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
    // it from the link in linkFile). Raises EngineError with libpq's or the
    // server's words only when the server cannot be reached (Unreachable),
    // does not prove that it is the server (Unencrypted, Untrusted), does not
    // let the user sign in (SignInRefused, naming the role and the database),
    // refuses the settings (SettingsRefused), or holds a database unfit for
    // the program (NotForProgram naming what it lacks; UnsafeDatabase naming
    // the problem and the tables' owner; WrongEncoding naming its encoding).
    static PgConnection open(const QByteArray& connectionString);
};
