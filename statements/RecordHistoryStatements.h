#pragma once

#include "statements/RecordValues.h"

#include <QString>

class SqlLiterals;

// The statements that read the change log of the records (one row per change
// of a record: its change number, Id, version, kind of change, the fields
// after the change, when and by whom) and that put a deleted record back. The
// log is kept by the database itself; the program only reads it. Values go in
// as literals in the forms of the engine that runs them.
namespace RecordHistoryStatements {

// Whether the database keeps a change log: a statement that reads no row of
// it, which fails where the log is not there.
QString probeStatement();

// Every version of the record of Id id, newest first.
QString versionsStatement(const SqlLiterals& literals, const StoredValue& id);

// The latest version of the record of Id id: one row, or none.
QString latestStatement(const SqlLiterals& literals, const StoredValue& id);

// The records whose latest change is their delete, newest first, each as it
// was when deleted; with a search text, only those whose keywords, notes or
// stamp hold it (without regard to case, as the browser's search), the text
// taken as it is, wildcards included.
QString deletedStatement(const QString& search);

// INSERT of values into the table; with withId, Id too (a record put back
// under its own Id, which the table's key refuses when another record has it),
// else only the three other fields (the table numbers the record).
QString restoreStatement(const SqlLiterals& literals, const RecordValues& values, bool withId);

} // namespace RecordHistoryStatements
