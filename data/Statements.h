#pragma once

#include "data/Engine.h"
#include "data/StoredValue.h"

#include <QString>
#include <QStringList>

class Query;

// The statement helpers that every window shares.
namespace Statements {

// Every record of the table in ascending order of Id (two blanks before Id).
inline const QString kFullTable = QStringLiteral("SELECT * FROM Kampelorivandra_tab1 ORDER BY  Id");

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

// Closes the query, replaces its statement text by lines, sets whether it may
// change the database (Query::setReadOnly) and executes it. Raises EngineError
// when the engine refuses it; the query then stays closed.
void executeStatement(Query& query, const QStringList& lines, Engine::Access access = Engine::Access::ReadWrite);

// executeStatement(), then opens the query on the statement's result.
void reload(Query& query, const QStringList& lines, Engine::Access access = Engine::Access::ReadWrite);

} // namespace Statements
