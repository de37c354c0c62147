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

PgOptions parse(const QString& link)
{
    using Kind = EngineError::Kind;
    if (link.contains(QChar(u'\0')))
        throw EngineError::fromEngine(Kind::LinkHasNul, {});
    const QByteArray utf8 = link.toUtf8();
    char* rawError = nullptr;
    PgOptions options(PQconninfoParse(utf8.constData(), &rawError));
    const PgMemory error(rawError);
    if (!options) {
        const QString why = error ? QString::fromUtf8(error.get()).trimmed() : QStringLiteral("out of memory");
        throw EngineError::fromEngine(Kind::LinkInvalid, why);
    }
    for (const char* keyword : PostgresConnectionString::kRefusedKeywords) {
        if (isSet(valueOf(options.get(), keyword)))
            throw EngineError::fromEngine(Kind::LinkRefused, {}, {QString::fromUtf8(keyword)});
    }
    const QString host = networkHost(options.get());
    if (!host.isEmpty() && !hasValue(options.get(), "sslmode", "verify-full")) {
        QStringList names{host};
        if (hasValue(options.get(), "channel_binding", "require"))
            names << QStringLiteral("channel_binding");
        throw EngineError::fromEngine(Kind::LinkUnproven, {}, names);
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

bool PostgresConnectionString::overNetwork(const QString& link)
{
    return !networkHost(parse(link).get()).isEmpty();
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
    const PgOptions options = parse(link);
    const PgOptions defaults(PQconndefaults());
    if (!defaults)
        throw EngineError::fromEngine(EngineError::Kind::LinkOutOfMemory, {});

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
