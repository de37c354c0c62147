#pragma once

#include <QByteArray>
#include <QString>

// The connection string that the program hands to libpq for a link's
// connection string (key=value pairs or a postgresql:// URI).
//
// Every connection option is given a value of its own, so that none is taken
// from the PG* variables of the environment: what the link names, else libpq's
// built-in default, else an empty value, which libpq reads as "not given" without
// looking further. The program's own options replace the link's: the client
// encoding UTF-8, the connect timeout and the application name when the link
// gives none. A password has no place in a link: libpq finds it in the user's
// password file (~/.pgpass), or the server signs in without a stored secret.
class PostgresConnectionString {
public:
    // Seconds that connecting to a server may take before it counts as unreachable.
    static constexpr int kConnectTimeoutSeconds = 10;

    // The complete connection string for link, read from the link file
    // linkFile (named in messages). Raises EngineError when link is no valid
    // connection string, holds a password, or names a service of the
    // connection service file instead of a server.
    static QByteArray fromLink(const QString& link, const QString& linkFile);

    // Raises EngineError as fromLink() does when link is unfit for a link file.
    static void check(const QString& link, const QString& linkFile);
};
