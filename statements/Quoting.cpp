/*
 * Turns stored values into statement literals, choosing the form by the value's kind and leaving
 * the engine's spelling of each form to SqlLiterals.
 */
#include "statements/Quoting.h"

namespace Statements {

QString quoted(const QString& value)
{
    return SqlLiterals::quoted(value);
}

QString literal(const SqlLiterals& literals, const StoredValue& value)
{
    switch (value.kind) {
    case Snapshot::Kind::Null:
        return QStringLiteral("NULL");
    case Snapshot::Kind::Blob:
        return literals.blob(value.bytes);
    case Snapshot::Kind::Text: {
        const QString text = value.text();
        // A NUL, or bytes that do not re-encode to themselves after decoding, would not survive as
        // text.
        if (value.bytes.contains('\0') || text.toUtf8() != value.bytes)
            return literals.undecodableText(value.bytes);
        return literals.text(text);
    }
    case Snapshot::Kind::Integer:
    case Snapshot::Kind::Real:
        break;
    }
    return literals.text(value.text());
}

QString equalsStored(const SqlLiterals& literals, const QString& field, const StoredValue& value)
{
    // Uses IS NULL because "= NULL" is never true in SQL.
    if (value.isNull())
        return field + QStringLiteral(" IS NULL");
    return field + QStringLiteral("=") + literal(literals, value);
}

} // namespace Statements
