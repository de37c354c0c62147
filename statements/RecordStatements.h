#pragma once

#include <QString>

class FieldTable;

// The statements by which a record is written to the table and copied to the
// merge table. They read only the field descriptor table (new values for what
// is written, old values for the record that must still be there), so they are
// built without a window. A statement is one line without a terminating
// semicolon; every value but the old Id is quoted.
namespace RecordStatements {

// INSERT of the new values of every field row whose type is not
// "Autoincrement", into the fixed column list Steekweoorden, Aantek, Stamp.
QString insertStatement(const FieldTable& fields);

// UPDATE that sets the new values of rows 2 to 4 on the record that still holds
// the old values.
QString updateStatement(const FieldTable& fields);

// DELETE of the record that still holds the old values.
QString deleteStatement(const FieldTable& fields);

// Id equal to the old Id (unquoted), and every other field equal to its old value.
// An empty old value also accepts NULL, because a NULL field reads as the empty
// text and '' alone would never match it.
QString oldValueCondition(const FieldTable& fields);

// Empties the merge table Kampelorivandra_tab1_1.
QString mergeDeleteStatement();

// INSERT into the merge table of the old values of field rows 1 to N, all
// quoted, Id included, into the fixed column list Id, Steekweoorden, Aantek, Stamp.
QString mergeInsertStatement(const FieldTable& fields);

} // namespace RecordStatements
