#pragma once

#include <QByteArray>
#include <QString>

// The connection string that the program hands to libpq for a link's
// connection string (key=value pairs or a postgresql:// URI).
//
// Every connection option is given a value of its own, so that none is taken
// from the PG* variables of the environment: what the link names, else libpq's
// built-in default, else an empty value, which libpq reads as "not given" without
// looking further. (That cannot keep out PGSERVICE, which libpq reads whenever
// no service is given: the program removes every PG* variable as it starts,
// see ServerEnvironment.) The program's own options replace the link's: the client
// encoding UTF-8, the connect timeout, the time limits that the server must
// not change (sent as the server options) and the application name when the
// link gives none.
//
// A link decides nothing about where a user's password goes, nor anything
// that could be worked out from it. A password has no place in it: libpq finds
// it in the user's own password file (~/.pgpass), or the server signs in
// without a stored secret. Nor may a link give an address apart from the
// server's name (the password would be looked up for the one and sent to the
// other), a password file, server options, a service, the user a server on a
// socket runs as, or the certificates and revocation lists to use. A server on
// a socket must run as the operating-system user kServerUser (requirepeer). A
// server over the network must prove itself before anything is sent: its
// certificate checked for its name (sslmode=verify-full) against the root
// certificate kRootCertificate beside the link file, which the program names
// itself and which, like the link file, only root or the user may change.
// Channel binding alone is not enough: libpq sends its proof of the password
// before the server has proved itself, and a pretended server that asked for
// few iterations can try passwords against that proof at leisure.
class PostgresConnectionString {
public:
    // Seconds that connecting to a server may take before it counts as unreachable.
    static constexpr int kConnectTimeoutSeconds = 10;
    // How long a statement waits for another connection's lock before it fails.
    static constexpr int kLockTimeoutMs = 5000;
    // The operating-system user that a server on a socket must run as: the one
    // Debian's server runs as.
    static constexpr const char* kServerUser = "postgres";
    // The name of the root certificate that a server over the network must be
    // certified by, in the folder that holds the link file.
    static constexpr const char* kRootCertificate = "root.crt";
    // Where the administrator's guide says how to set a server up; messages name it.
    static constexpr const char* kGuide = "Setting up a server: the administrator's guide";

    // What a link may not set: each would let the link decide where a user's
    // stored password goes, or change what the program relies on.
    static constexpr const char* kRefusedKeywords[] = {
        "password",    "sslpassword", "hostaddr", "passfile", "options", "service",
        "requirepeer", "sslrootcert", "sslcert",  "sslkey",   "sslcrl",  "sslcrldir",
    };

    // The complete connection string for link, read from the link file
    // linkFile. Raises EngineError (fromEngine(), with libpq's words where it
    // gives any) when link holds a NUL character (LinkHasNul), is no valid
    // connection string (LinkInvalid), sets one of kRefusedKeywords
    // (LinkRefused, naming it), or names a server over the network without
    // sslmode=verify-full (LinkUnproven, naming the server and, where the link
    // asks for channel binding alone, channel_binding).
    static QByteArray fromLink(const QString& link, const QString& linkFile);

    // Whether link reaches a server over the network, which must then be
    // certified by the root certificate beside its link file
    // (rootCertificateFor()). Raises EngineError as fromLink() does when link
    // is unfit for a link file.
    static bool overNetwork(const QString& link);

    // The root certificate for the link file linkFile: kRootCertificate in the
    // folder where linkFile really lies (symbolic links followed), as an
    // absolute path. For the installed program, /etc/kampelorivandra/root.crt.
    static QString rootCertificateFor(const QString& linkFile);
};
