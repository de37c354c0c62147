#include "data/postgres/PostgresConnectionString.h"

#include "data/engine/EngineError.h"
#include "data/postgres/PostgresHandles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>

namespace {

// value in single quotes, with quotes and backslashes escaped as libpq reads them.
QByteArray quotedValue(const char* value)
{
    QByteArray out("'");
    for (const char* c = value; *c; ++c) {
        if (*c == '\'' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + '\'';
}

bool isSet(const char* value)
{
    return value != nullptr && *value != '\0';
}

// libpq's built-in default of keyword, not the one the environment gives; null when none.
const char* compiledDefault(const PQconninfoOption* defaults, const char* keyword)
{
    for (const PQconninfoOption* o = defaults; o && o->keyword; ++o) {
        if (std::strcmp(o->keyword, keyword) == 0)
            return o->compiled;
    }
    return nullptr;
}

const char* valueOf(const PQconninfoOption* options, const char* keyword)
{
    for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (std::strcmp(o->keyword, keyword) == 0)
            return o->val;
    }
    return nullptr;
}

// The first host of options that is reached over the network (not a socket
// folder); empty when there is none.
QString networkHost(const PQconninfoOption* options)
{
    const char* hosts = valueOf(options, "host");
    if (!isSet(hosts))
        return {}; // the socket folder that libpq was built with
    for (const QString& host : QString::fromUtf8(hosts).split(u',')) {
        QString h = host.trimmed();
        if (!h.isEmpty() && !h.startsWith(u'/') && !h.startsWith(u'@'))
            return h;
    }
    return {};
}

bool hasValue(const PQconninfoOption* options, const char* keyword, const char* wanted)
{
    const char* value = valueOf(options, keyword);
    return value != nullptr && std::strcmp(value, wanted) == 0;
}

struct Refused {
    const char* keyword;
    const char* why;
};

// What a link may not set, and why: each would let the link decide where a
// user's stored password goes, or change what the program relies on.
const Refused kRefused[] = {
    {"password",
     "holds a password, which a link must never hold: nothing was sent. Remove it from the link; each "
     "user keeps theirs in their own password file (~/.pgpass, readable by that user only), or the "
     "server signs users in without a stored secret."},
    {"sslpassword",
     "holds a password, which a link must never hold: nothing was sent. Remove it from the link; each "
     "user keeps theirs in their own password file (~/.pgpass, readable by that user only)."},
    {"hostaddr",
     "gives the server's address apart from its name (hostaddr), so that a password kept for one server "
     "would go to another. Remove hostaddr and name the server with host only."},
    {"passfile",
     "names a password file (passfile). Remove it: each user's passwords stay in their own "
     "~/.pgpass."},
    {"options", "sets server options (options), which are the program's to set. Remove them from the link."},
    {"service",
     "names a connection service instead of the server itself. Name the server with host, port, "
     "dbname and user."},
    {"requirepeer",
     "names the user a server on a socket must run as (requirepeer), which is the program's to name: "
     "the server's own user postgres. Remove requirepeer from the link."},
    {"sslrootcert",
     "names a root certificate (sslrootcert). The program checks the server's certificate only against "
     "root.crt beside the link file, which only root or you may change. Remove sslrootcert from the link."},
    {"sslcert", "names a client certificate (sslcert), which the link may not choose. Remove it from the link."},
    {"sslkey", "names a client key (sslkey), which the link may not choose. Remove it from the link."},
    {"sslcrl", "names a certificate revocation list (sslcrl), which the link may not choose. Remove it from the link."},
    {"sslcrldir",
     "names a folder of certificate revocation lists (sslcrldir), which the link may not choose. Remove it "
     "from the link."},
};

PgOptions parse(const QString& link, const QString& linkFile)
{
    if (link.contains(QChar(u'\0'))) {
        throw EngineError(QStringLiteral("The link file \"%1\" holds a NUL character in its connection string, "
                                         "which would cut it short. Write the link anew with kampelo-makedb --link.")
                              .arg(linkFile));
    }
    const QByteArray utf8 = link.toUtf8();
    char* rawError = nullptr;
    PgOptions options(PQconninfoParse(utf8.constData(), &rawError));
    const PgMemory error(rawError);
    if (!options) {
        const QString why = error ? QString::fromUtf8(error.get()).trimmed() : QStringLiteral("out of memory");
        throw EngineError(QStringLiteral("The link file \"%1\" holds no valid connection string. Write the link "
                                         "anew with kampelo-makedb --link.\n\nDetails: %2")
                              .arg(linkFile, why));
    }
    for (const Refused& refused : kRefused) {
        if (isSet(valueOf(options.get(), refused.keyword))) {
            throw EngineError(QStringLiteral("The link file \"%1\" %2").arg(linkFile, QString::fromUtf8(refused.why)));
        }
    }
    const QString host = networkHost(options.get());
    if (!host.isEmpty() && !hasValue(options.get(), "sslmode", "verify-full")) {
        const QString why = hasValue(options.get(), "channel_binding", "require")
            ? QStringLiteral("holds channel_binding=require without sslmode=verify-full. Channel binding alone "
                             "lets a pretended server at that name ask for proof of the password before it has "
                             "proved itself, and that proof can give the password away")
            : QStringLiteral("does not ask the server to prove that it is that server");
        throw EngineError(
            QStringLiteral("The link file \"%1\" names the server %2 over the network, but %3, so nothing was sent. "
                           "Add sslmode=verify-full to the link, and install the office's root certificate as %4 "
                           "(see \"%5\" in the README).")
                .arg(linkFile, host, why, PostgresConnectionString::rootCertificateFor(linkFile),
                     QLatin1String(PostgresConnectionString::kGuide)));
    }
    return options;
}

// The time limits, sent at sign-in (after the server's and the database's own
// settings, which they replace): no limit for a statement or for an idle
// session (the program keeps its connection while it runs and may wait for the
// user between the steps of a long read), and the lock wait.
QByteArray timeLimits()
{
    return "-c statement_timeout=0 -c idle_session_timeout=0 -c idle_in_transaction_session_timeout=0 "
           "-c lock_timeout="
        + QByteArray::number(PostgresConnectionString::kLockTimeoutMs);
}

} // namespace

bool PostgresConnectionString::overNetwork(const QString& link, const QString& linkFile)
{
    return !networkHost(parse(link, linkFile).get()).isEmpty();
}

QString PostgresConnectionString::rootCertificateFor(const QString& linkFile)
{
    const QFileInfo file(linkFile);
    const QString real = file.canonicalFilePath();
    return QFileInfo(real.isEmpty() ? file.absoluteFilePath() : real).absolutePath() + QStringLiteral("/")
        + QLatin1String(kRootCertificate);
}

QByteArray PostgresConnectionString::fromLink(const QString& link, const QString& linkFile)
{
    const PgOptions options = parse(link, linkFile);
    const PgOptions defaults(PQconndefaults());
    if (!defaults)
        throw EngineError(QStringLiteral("Out of memory while reading the link file \"%1\".").arg(linkFile));

    const QByteArray rootCertificate = QFile::encodeName(rootCertificateFor(linkFile));
    QByteArray out;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        const char* keyword = o->keyword;
        const char* value = o->val;
        const QByteArray timeout = QByteArray::number(kConnectTimeoutSeconds);
        const QByteArray limits = timeLimits();
        if (std::strcmp(keyword, "client_encoding") == 0)
            value = "UTF8";
        else if (std::strcmp(keyword, "connect_timeout") == 0)
            value = timeout.constData();
        else if (std::strcmp(keyword, "application_name") == 0 && !isSet(value))
            value = "Kampelorivandra";
        else if (std::strcmp(keyword, "requirepeer") == 0)
            value = kServerUser;
        else if (std::strcmp(keyword, "sslrootcert") == 0)
            value = rootCertificate.constData();
        else if (std::strcmp(keyword, "options") == 0)
            value = limits.constData();
        else if (std::strcmp(keyword, "service") == 0)
            continue; // an empty service would be looked up by name; none is given
        if (value == nullptr)
            value = compiledDefault(defaults.get(), keyword);
        if (value == nullptr) {
            // An option without a built-in default: left out when no variable
            // could give it, given as empty (libpq's "not given") when one could.
            if (o->envvar == nullptr)
                continue;
            value = "";
        }
        if (!out.isEmpty())
            out += ' ';
        out += QByteArray(keyword) + '=' + quotedValue(value);
    }
    return out;
}
