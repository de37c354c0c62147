#pragma once

#include "data/engine/SqlLiterals.h"

// The literals of the server: quoted text (the connection reads a backslash
// as itself), a BLOB as a bytea in hexadecimal form, and no text that does
// not decode: the server holds text only as valid UTF-8 without NUL, so such
// bytes are refused before anything is sent, never turned into other text.
class PostgresLiterals : public SqlLiterals {
public:
    QString text(QStringView text) const override;
    QString blob(const QByteArray& bytes) const override;
    // Raises EngineError (Unstorable).
    QString undecodableText(const QByteArray& bytes) const override;
};
