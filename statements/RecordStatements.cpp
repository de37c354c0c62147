/*
 * Builds the INSERT, UPDATE and DELETE for Kampelorivandra_tab1, plus the statements that empty
 * and fill the merge table Kampelorivandra_tab1_1. Update and delete find their row through
 * oldValueCondition, which requires every value as it was read. A record changed since then
 * therefore matches no row. insertStatement and mergeInsertStatement both build their VALUES part
 * with valuesList.
 */
#include "statements/RecordStatements.h"

#include "data/FieldTable.h"
#include "statements/Quoting.h"

namespace RecordStatements {

namespace {

// " values(" then each value and a comma, the last comma replaced by ")".
QString valuesList(const QStringList& literals)
{
    QString s = QStringLiteral(" values(");
    for (const QString& v : literals)
        s += v + QStringLiteral(",");
    // chop drops the trailing comma. With no literals it drops the "(" instead, giving " values)".
    s.chop(1);
    return s + QStringLiteral(")");
}

} // namespace

QString insertStatement(const SqlLiterals& literals, const FieldTable& fields)
{
    QStringList values;
    const int n = fields.fieldCount();
    // Field rows are numbered from 1 to fieldCount, both included.
    for (int i = 1; i <= n; ++i) {
        // The rows kept must come in the order Steekweoorden, Aantek, Stamp to line up with the
        // fixed column list.
        if (fields.cell(i, FieldTable::kType) != QLatin1String("Autoincrement"))
            values << literals.text(fields.cell(i, FieldTable::kNewValue));
    }
    return QStringLiteral("INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp)") + valuesList(values);
}

QString updateStatement(const SqlLiterals& literals, const RecordValues& written, const RecordValues& read)
{
    // written gives the SET values and read gives the WHERE, so a row that still holds read's
    // values becomes written's.
    return QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden=%1, Aantek=%2, Stamp=%3 WHERE %4")
        .arg(Statements::literal(literals, written.keywords), Statements::literal(literals, written.notes),
             Statements::literal(literals, written.stamp), oldValueCondition(literals, read));
}

QString deleteStatement(const SqlLiterals& literals, const RecordValues& read)
{
    return QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE %1").arg(oldValueCondition(literals, read));
}

QString oldValueCondition(const SqlLiterals& literals, const RecordValues& read)
{
    // Four equalities joined by AND; a NULL in read is matched through equalsStored as NULL.
    return QStringLiteral("%1 AND %2 AND %3 AND %4")
        .arg(Statements::equalsStored(literals, QStringLiteral("Id"), read.id),
             Statements::equalsStored(literals, QStringLiteral("Steekweoorden"), read.keywords),
             Statements::equalsStored(literals, QStringLiteral("Aantek"), read.notes),
             Statements::equalsStored(literals, QStringLiteral("Stamp"), read.stamp));
}

QString mergeDeleteStatement()
{
    // There is no WHERE, so every row of the merge table goes.
    return QStringLiteral("DELETE FROM Kampelorivandra_tab1_1");
}

QString mergeInsertStatement(const SqlLiterals& literals, const std::vector<StoredValue>& read)
{
    QStringList values;
    // read must hold exactly four values in the order Id, Steekweoorden, Aantek, Stamp to match
    // the column list.
    for (const StoredValue& v : read)
        values << (v.isNull() ? literals.text(QString()) : Statements::literal(literals, v));
    return QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 ( Id, Steekweoorden, Aantek, Stamp)")
        + valuesList(values);
}

} // namespace RecordStatements
