#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class FieldTable;

// The filter's statements: the statement composed from the twelve condition
// rows and five sort rows, the statement that counts its matches, and the lines
// of the memo in which the user reads and edits it.
namespace FilterStatements {

// The condition rows, in three bracket groups of four rows each: rows 1, 5
// and 9 open a group. And the sort rows.
constexpr int kConditionRows = 12;
constexpr int kRowsPerGroup = 4;
constexpr int kSortRows = 5;

// What one condition row holds, each as the text of its control.
struct ConditionRow {
    QString connector; // "And", "Or" or empty: what joins the row to the rows before; always empty for row 1
    QString field;
    QString comparison; // the whole comparison item, label and operator
    QString value;
    bool operator==(const ConditionRow&) const = default;
};

// What one sort row holds.
struct SortRow {
    QString field;
    QString direction; // "Asc", "Desc" or empty
    bool operator==(const SortRow&) const = default;
};

// A filter as the user set it: condition rows 1 to 12, sort rows 1 to 5 and
// the wildcard that like-comparisons put around a value.
struct Filter {
    std::array<ConditionRow, kConditionRows> conditions;
    std::array<SortRow, kSortRows> sorts;
    QString wildcard;
    bool operator==(const Filter&) const = default;
};

// Whether condition row row (1 to 12) opens a bracket group after the first: 5 and 9.
constexpr bool opensLaterGroup(int row)
{
    return row > 1 && (row - 1) % kRowsPerGroup == 0;
}

// The comparison items in the order the lists show them: an empty item, then
// each label padded with blanks to 45 characters and followed by its operator,
// which therefore begins at position 46.
QStringList comparisonItems();

// The operator of a comparison item: from position 46 on, at most 20 characters.
QString operatorOf(const QString& comparisonItem);

// The filter statement, one element a line: SELECT, the conditions in their
// bracket groups with values quoted by field type (text types quoted, others
// unquoted with the first comma made a decimal point), the sort lines and ";".
// The filter's wildcard surrounds the values of like and not like. fields is
// the field descriptor table; raises what it raises when its field count is
// unreadable.
QStringList compose(const Filter& filter, const FieldTable& fields);

// What keeps the lines that one row of a filter composes from running, as
// compose() writes them.
struct Fault {
    enum class Kind {
        ConnectorFirst,  // the first row that names a field comes after row 1, and its connector joins it to nothing
        NotFromRowOne,   // the first row that names a field comes after row 1 and the conditions have no WHERE
        BracketUnopened, // row 5 or 9 names a field while row 1 names none: its ")" closes nothing, its "(" stays open
        NoConnector,     // nothing joins the row to the condition before it
        UnknownField,    // no field descriptor bears the row's field name
        NoComparison,    // a field without a comparison
        ValueAfterNullTest, // is null or is not null, followed by a value
        PatternOnNumber,    // like or not like on a field whose value goes unquoted: the pattern is no text
        EmptyNumber,        // an empty value on a field whose value goes unquoted
        SortNotFromRowOne,  // a sort row after sort row 1, which is empty: its line has no ORDER BY
    };
    Kind kind = Kind::NoComparison;
    int row = 0;         // the condition row (1 to 12); the sort row (1 to 5) for SortNotFromRowOne
    QString field;       // the row's field name
    QString connector;   // the row's connector
    QString comparison;  // the label of the row's comparison
    QString line;        // the row's condition line as composed; empty when it has none
    bool quoted = false; // whether the row's value goes quoted (a text field's)
    bool operator==(const Fault&) const = default;
};

// The label of a comparison item, without its blanks and operator.
QString labelOf(const QString& comparisonItem);

// What keeps the statement that compose() makes of filter from running, by
// row, in row order (condition rows, then sort rows); empty when every row's
// lines can run. A row may have more than one fault. fields is the field
// descriptor table; raises what it raises when its field count is unreadable.
std::vector<Fault> faults(const Filter& filter, const FieldTable& fields);

// The statement that counts the matches of the statement in memoLines: a
// COUNT(*) line in place of the first memo line, then the memo lines from the
// second on up to the first line that begins with "ORDER BY" (after leading
// blanks), which with everything after it becomes ";".
QStringList countStatement(const QStringList& memoLines);

// The statement that counts the rows that the statement in memoLines shows,
// whatever it is: the memo's statement, its closing semicolons dropped, as a
// subquery of SELECT COUNT(*). For a statement the user wrote or edited.
QStringList countingStatement(const QStringList& memoLines);

// The lines of a memo's text: split at line breaks (CR LF, CR, LF and the
// paragraph and line separators of the edit's raw text), where a break at the
// very end makes no further line and an empty text has no lines.
QStringList memoLines(const QString& text);

} // namespace FilterStatements
