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
// encoding UTF-8, the connect timeout, the time limits that the server must
// not change (sent as the server options) and the application name when the
// link gives none.
//
// A link decides nothing about where a user's password goes. A password has
// no place in it: libpq finds it in the user's own password file (~/.pgpass),
// or the server signs in without a stored secret. Nor may a link give an
// address apart from the server's name (the password would be looked up for
// the one and sent to the other), a password file, server options or a
// service. A server on a socket must run as the operating-system user that a
// server runs as (requirepeer, kServerUser unless the link names another); a
// server over the network must prove itself before any password is sent:
// verified TLS (sslmode=verify-full) or channel binding
// (channel_binding=require), which also refuses requests for the password in
// clear text.
class PostgresConnectionString {
public:
    // Seconds that connecting to a server may take before it counts as unreachable.
    static constexpr int kConnectTimeoutSeconds = 10;
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kLockTimeoutMs = 5000;
    // The operating-system user that a server on a socket must run as, unless
    // the link names another: the one Debian's server runs as.
    static constexpr const char* kServerUser = "postgres";

    // The complete connection string for link, read from the link file
    // linkFile (named in messages). Raises EngineError when link holds a NUL
    // character, is no valid connection string, sets what a link may not, or
    // names a server over the network that need not prove itself.
    static QByteArray fromLink(const QString& link, const QString& linkFile);

    // Raises EngineError as fromLink() does when link is unfit for a link file.
    static void check(const QString& link, const QString& linkFile);
};
