#pragma once

#include "data/engine/SqlLiterals.h"
#include "data/engine/StoredValue.h"

#include <QString>

// How values are put into statements: quoted text, and literals that stand for
// a stored value byte for byte, in the forms of the engine that runs them.
namespace Statements {

// value enclosed in single quotes, each single quote inside it doubled.
QString quoted(const QString& value);

// A literal that stands for value exactly, byte for byte, in the forms of
// literals: NULL; text that survives decoding (valid UTF-8 without a NUL) as
// text; other text as the engine's undecodable text (which raises
// EngineError where the engine cannot hold it); a BLOB as a BLOB; a number as
// its quoted decimal text, which a numeric column compares as the number.
QString literal(const SqlLiterals& literals, const StoredValue& value);

// field compared with value exactly: "field IS NULL" for NULL, else
// "field=" and the literal.
QString equalsStored(const SqlLiterals& literals, const QString& field, const StoredValue& value);

} // namespace Statements
