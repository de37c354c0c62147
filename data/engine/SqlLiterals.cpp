/*
 * Writes text as a single-quoted literal and bytes as capital hexadecimal digits.
 */
#include "data/engine/SqlLiterals.h"

QString SqlLiterals::quoted(QStringView value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'\'';
    for (const QChar c : value) {
        // A quote is written twice: It's becomes 'It''s'.
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

QString SqlLiterals::hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}
