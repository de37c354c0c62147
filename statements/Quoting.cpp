#include "statements/Quoting.h"

namespace Statements {

QString quoted(const QString& value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'\'';
    for (const QChar c : value) {
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

namespace {

QString hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

QString literal(const StoredValue& value)
{
    switch (value.kind) {
    case Snapshot::Kind::Null:
        return QStringLiteral("NULL");
    case Snapshot::Kind::Blob:
        return QStringLiteral("X'%1'").arg(hexOf(value.bytes));
    case Snapshot::Kind::Text: {
        const QString text = value.text();
        if (value.bytes.contains('\0') || text.toUtf8() != value.bytes)
            return QStringLiteral("CAST(X'%1' AS TEXT)").arg(hexOf(value.bytes));
        return quoted(text);
    }
    case Snapshot::Kind::Integer:
    case Snapshot::Kind::Real:
        break;
    }
    return quoted(value.text());
}

QString equalsStored(const QString& field, const StoredValue& value)
{
    if (value.isNull())
        return field + QStringLiteral(" IS NULL");
    return field + QStringLiteral("=") + literal(value);
}

} // namespace Statements
