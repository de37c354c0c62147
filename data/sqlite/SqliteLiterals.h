#pragma once

#include "data/engine/SqlLiterals.h"

// The literals of a database file: quoted text, X'..' for a BLOB, and text
// of any bytes as CAST(X'..' AS TEXT), which the file stores byte for byte.
class SqliteLiterals : public SqlLiterals {
public:
    QString text(QStringView text) const override;
    QString blob(const QByteArray& bytes) const override;
    QString undecodableText(const QByteArray& bytes) const override;
};
