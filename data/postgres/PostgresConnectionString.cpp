#include "data/postgres/PostgresConnectionString.h"

#include "data/engine/EngineError.h"
#include "data/postgres/PostgresHandles.h"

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

// Whether options make sure, before a password is sent, that the server over
// the network is the one named: its certificate verified against the user's
// trusted roots, or the password sign-in bound to the encrypted connection
// (which also refuses every request for the password in clear text).
bool serverProvesItself(const PQconninfoOption* options)
{
    const char* sslmode = valueOf(options, "sslmode");
    const char* binding = valueOf(options, "channel_binding");
    return (sslmode != nullptr && std::strcmp(sslmode, "verify-full") == 0)
        || (binding != nullptr && std::strcmp(binding, "require") == 0);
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
    if (!host.isEmpty() && !serverProvesItself(options.get())) {
        throw EngineError(
            QStringLiteral("The link file \"%1\" names the server %2 over the network without a way to make sure "
                           "that it is that server, so no password could be sent to it safely. Add "
                           "channel_binding=require (a password sign-in bound to the encrypted connection) or "
                           "sslmode=verify-full (the server's certificate checked) to the link.")
                .arg(linkFile, host));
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

void PostgresConnectionString::check(const QString& link, const QString& linkFile)
{
    parse(link, linkFile);
}

QByteArray PostgresConnectionString::fromLink(const QString& link, const QString& linkFile)
{
    const PgOptions options = parse(link, linkFile);
    const PgOptions defaults(PQconndefaults());
    if (!defaults)
        throw EngineError(QStringLiteral("Out of memory while reading the link file \"%1\".").arg(linkFile));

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
        else if (std::strcmp(keyword, "requirepeer") == 0 && !isSet(value))
            value = kServerUser;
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
