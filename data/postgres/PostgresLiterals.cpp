/*
 * Turns values into the server's SQL literals: text goes through the shared quoting, bytes become
 * a hexadecimal bytea literal, and text that does not decode raises EngineError instead of being
 * sent.
 */
#include "data/postgres/PostgresLiterals.h"

#include "data/engine/EngineError.h"

QString PostgresLiterals::text(QStringView text) const
{
    return quoted(text);
}

QString PostgresLiterals::blob(const QByteArray& bytes) const
{
    return QStringLiteral("'\\x%1'::bytea").arg(hexOf(bytes));
}

QString PostgresLiterals::undecodableText(const QByteArray&) const
{
    throw EngineError(EngineError::Kind::Unstorable,
                      QStringLiteral("A value holds bytes that are no text (a NUL character, or bytes that are not "
                                     "UTF-8), which the database server cannot store, so nothing was sent. Remove "
                                     "them from the value, then do it again."));
}
