#include "statements/RecordStatements.h"

#include "data/FieldTable.h"
#include "data/Statements.h"

namespace RecordStatements {

namespace {

// Field rows of the fixed pairing that the update and delete use.
constexpr int kIdRow = 1;
constexpr int kKeywordsRow = 2;
constexpr int kNotesRow = 3;
constexpr int kStampRow = 4;

QString oldValue(const FieldTable& fields, int row)
{
    return fields.cell(row, FieldTable::kOldValue);
}

QString newQuoted(const FieldTable& fields, int row)
{
    return Statements::quoted(fields.cell(row, FieldTable::kNewValue));
}

// field equal to value; for an empty value, the empty text or NULL.
QString equals(const QString& field, const QString& value)
{
    if (value.isEmpty())
        return QStringLiteral("(%1='' OR %1 IS NULL)").arg(field);
    return field + QStringLiteral("=") + Statements::quoted(value);
}

// "values(" then each value and a comma, the last comma replaced by ")".
QString valuesList(const QStringList& quotedValues)
{
    QString s = QStringLiteral(" values(");
    for (const QString& v : quotedValues)
        s += v + QStringLiteral(",");
    s.chop(1);
    return s + QStringLiteral(")");
}

} // namespace

QString insertStatement(const FieldTable& fields)
{
    QStringList values;
    const int n = fields.fieldCount();
    for (int i = 1; i <= n; ++i) {
        if (fields.cell(i, FieldTable::kType) != QLatin1String("Autoincrement"))
            values << newQuoted(fields, i);
    }
    return QStringLiteral("INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp)") + valuesList(values);
}

QString updateStatement(const FieldTable& fields)
{
    return QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden=%1, Aantek=%2, Stamp=%3 WHERE %4")
        .arg(newQuoted(fields, kKeywordsRow), newQuoted(fields, kNotesRow), newQuoted(fields, kStampRow),
             oldValueCondition(fields));
}

QString deleteStatement(const FieldTable& fields)
{
    return QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE %1").arg(oldValueCondition(fields));
}

QString oldValueCondition(const FieldTable& fields)
{
    return QStringLiteral("Id=%1 AND %2 AND %3 AND %4")
        .arg(oldValue(fields, kIdRow), equals(QStringLiteral("Steekweoorden"), oldValue(fields, kKeywordsRow)),
             equals(QStringLiteral("Aantek"), oldValue(fields, kNotesRow)),
             equals(QStringLiteral("Stamp"), oldValue(fields, kStampRow)));
}

QString mergeDeleteStatement()
{
    return QStringLiteral("DELETE FROM Kampelorivandra_tab1_1");
}

QString mergeInsertStatement(const FieldTable& fields)
{
    QStringList values;
    const int n = fields.fieldCount();
    for (int i = 1; i <= n; ++i)
        values << Statements::quoted(oldValue(fields, i));
    return QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 ( Id, Steekweoorden, Aantek, Stamp)")
        + valuesList(values);
}

} // namespace RecordStatements
