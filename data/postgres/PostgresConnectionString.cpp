#include "data/postgres/PostgresConnectionString.h"

#include "data/engine/EngineError.h"
#include "data/postgres/PostgresHandles.h"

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

PgOptions parse(const QString& link, const QString& linkFile)
{
    const QByteArray utf8 = link.toUtf8();
    char* rawError = nullptr;
    PgOptions options(PQconninfoParse(utf8.constData(), &rawError));
    const PgMemory error(rawError);
    if (!options) {
        const QString why = error ? QString::fromUtf8(error.get()).trimmed() : QStringLiteral("out of memory");
        throw EngineError(
            QStringLiteral("The link file \"%1\" holds no valid connection string: %2").arg(linkFile, why));
    }
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
        if ((std::strcmp(o->keyword, "password") == 0 || std::strcmp(o->keyword, "sslpassword") == 0)
            && isSet(o->val)) {
            throw EngineError(
                QStringLiteral(
                    "The link file \"%1\" holds a password, which a link must never hold: nothing was sent. Remove it "
                    "from the link and put it in the password file of each user (~/.pgpass, readable by that user "
                    "only), or have the server sign users in without a stored secret.")
                    .arg(linkFile));
        }
        if (std::strcmp(o->keyword, "service") == 0 && isSet(o->val)) {
            throw EngineError(QStringLiteral("The link file \"%1\" names a connection service; a link must name "
                                             "the server itself (host, port, dbname, user).")
                                  .arg(linkFile));
        }
    }
    return options;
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
        if (std::strcmp(keyword, "client_encoding") == 0)
            value = "UTF8";
        else if (std::strcmp(keyword, "connect_timeout") == 0)
            value = timeout.constData();
        else if (std::strcmp(keyword, "application_name") == 0 && !isSet(value))
            value = "Kampelorivandra";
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
