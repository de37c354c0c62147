#pragma once

#include "statements/RecordValues.h"

#include <QString>

#include <vector>

class FieldTable;
class SqlLiterals;

// The statements by which a record is written to the table and copied to the
// merge table. They are built without a window, from the field descriptor
// table's new values (insert) or from values as stored (update, delete, merge),
// which go in as exact literals (Statements::literal) in the forms of the
// engine that runs them. A statement is one line without a terminating
// semicolon.
namespace RecordStatements {

// INSERT of the new values of every field row whose type is not
// "Autoincrement", as text literals, into the fixed column list Steekweoorden,
// Aantek, Stamp.
QString insertStatement(const SqlLiterals& literals, const FieldTable& fields);

// UPDATE that sets Steekweoorden, Aantek and Stamp to written's values on the
// record that still holds every one of read's values.
QString updateStatement(const SqlLiterals& literals, const RecordValues& written, const RecordValues& read);

// DELETE of the record that still holds every one of read's values.
QString deleteStatement(const SqlLiterals& literals, const RecordValues& read);

// Every field equal to its value in read, exactly: Id too is a literal (quoted),
// and a NULL is required to be NULL still, an empty text to be empty still.
QString oldValueCondition(const SqlLiterals& literals, const RecordValues& read);

// Empties the merge table Kampelorivandra_tab1_1.
QString mergeDeleteStatement();

// INSERT into the merge table of the values of field rows 1 to N (read[0] is
// row 1), Id included, into the fixed column list Id, Steekweoorden, Aantek,
// Stamp. A NULL goes in as the empty text.
QString mergeInsertStatement(const SqlLiterals& literals, const std::vector<StoredValue>& read);

} // namespace RecordStatements
