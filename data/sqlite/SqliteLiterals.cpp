/*
 * Writes SQLite literals: text through quoted(), and bytes as a hex X'..' BLOB or as one cast to
 * TEXT.
 */
#include "data/sqlite/SqliteLiterals.h"

QString SqliteLiterals::text(QStringView text) const
{
    return quoted(text);
}

QString SqliteLiterals::blob(const QByteArray& bytes) const
{
    return QStringLiteral("X'%1'").arg(hexOf(bytes));
}

QString SqliteLiterals::undecodableText(const QByteArray& bytes) const
{
    return QStringLiteral("CAST(X'%1' AS TEXT)").arg(hexOf(bytes));
}
