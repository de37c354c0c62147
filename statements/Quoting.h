#pragma once

#include "data/engine/StoredValue.h"

#include <QString>

// How values are put into statements: quoted text, and literals that stand for
// a stored value byte for byte.
namespace Statements {

// value enclosed in single quotes, each single quote inside it doubled.
QString quoted(const QString& value);

// A literal that stands for value exactly, byte for byte: NULL; text that
// survives decoding (valid UTF-8 without a NUL) quoted; other text as
// CAST(X'..' AS TEXT); a BLOB as X'..'; a number as its quoted decimal text,
// which a numeric column compares as the number.
QString literal(const StoredValue& value);

// field compared with value exactly: "field IS NULL" for NULL, else
// "field=" and the literal.
QString equalsStored(const QString& field, const StoredValue& value);

} // namespace Statements
