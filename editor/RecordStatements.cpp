/*
 * Builds the INSERT, UPDATE and DELETE statements for Kampelorivandra_tab1 from the rows of a
 * FieldTable: row 1 holds Id and rows 2 to 4 hold Steekweoorden, Aantek and Stamp. New values are
 * quoted by Statements::quoted. UPDATE and DELETE share oldValueCondition, so they only reach a
 * record whose Id and other three columns still hold the old values the table carries.
 */
#include "editor/RecordStatements.h"

#include "data/FieldTable.h"
#include "data/Statements.h"

namespace RecordStatements {

namespace {

// The old value comes back as it stands, unquoted; only the Id comparison uses it directly, and
// equals quotes the others.
QString oldValue(const FieldTable& fields, int row)
{
    return fields.cell(row, FieldTable::kOldValue);
}

QString newValue(const FieldTable& fields, int row)
{
    return Statements::quoted(fields.cell(row, FieldTable::kNewValue));
}

// field equal to value; for an empty value, the empty text or NULL.
QString equals(const QString& field, const QString& value)
{
    // An empty old value also matches NULL: equals("Aantek", "") gives "(Aantek='' OR Aantek IS
    // NULL)", so a record stored with NULL is still found.
    if (value.isEmpty())
        return QStringLiteral("(") + field + QStringLiteral("='' OR ") + field + QStringLiteral(" IS NULL)");
    return field + QStringLiteral("=") + Statements::quoted(value);
}

} // namespace

QString insertStatement(const FieldTable& fields)
{
    QString s = QStringLiteral("INSERT INTO");
    s += QStringLiteral(" Kampelorivandra_tab1 ( ");
    s += QStringLiteral("Steekweoorden, ");
    s += QStringLiteral("Aantek, ");
    s += QStringLiteral("Stamp)");
    s += QStringLiteral(" values(");
    const int n = fields.fieldCount();
    // Values follow in row order from 1 to n, and any row whose type is Autoincrement is left out.
    for (int i = 1; i <= n; ++i) {
        if (fields.cell(i, FieldTable::kType) != QLatin1String("Autoincrement"))
            s += newValue(fields, i) + QStringLiteral(",");
    }
    // Drops the comma after the last value.
    s.chop(1);
    s += QStringLiteral(")");
    return s;
}

QString updateStatement(const FieldTable& fields)
{
    return QStringLiteral("UPDATE Kampelorivandra_tab1 SET ") + QStringLiteral("Steekweoorden=") + newValue(fields, 2)
        + QStringLiteral(", ") + QStringLiteral("Aantek=") + newValue(fields, 3) + QStringLiteral(", ")
        + QStringLiteral("Stamp=") + newValue(fields, 4) + QStringLiteral(" WHERE ") + oldValueCondition(fields);
}

QString deleteStatement(const FieldTable& fields)
{
    return QStringLiteral("DELETE FROM Kampelorivandra_tab1") + QStringLiteral(" WHERE ") + oldValueCondition(fields);
}

QString oldValueCondition(const FieldTable& fields)
{
    // Id is compared with its old value unquoted; each other column goes through equals, so an
    // empty old value also matches NULL.
    return QStringLiteral("Id=") + oldValue(fields, 1) + QStringLiteral(" AND ")
        + equals(QStringLiteral("Steekweoorden"), oldValue(fields, 2)) + QStringLiteral(" AND ")
        + equals(QStringLiteral("Aantek"), oldValue(fields, 3)) + QStringLiteral(" AND ")
        + equals(QStringLiteral("Stamp"), oldValue(fields, 4));
}

} // namespace RecordStatements
