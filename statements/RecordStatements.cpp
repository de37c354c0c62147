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
            values << Statements::quoted(fields.cell(i, FieldTable::kNewValue));
    }
    return QStringLiteral("INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp)") + valuesList(values);
}

QString updateStatement(const RecordValues& written, const RecordValues& read)
{
    return QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden=%1, Aantek=%2, Stamp=%3 WHERE %4")
        .arg(Statements::literal(written.keywords), Statements::literal(written.notes),
             Statements::literal(written.stamp), oldValueCondition(read));
}

QString deleteStatement(const RecordValues& read)
{
    return QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE %1").arg(oldValueCondition(read));
}

QString oldValueCondition(const RecordValues& read)
{
    return QStringLiteral("%1 AND %2 AND %3 AND %4")
        .arg(Statements::equalsStored(QStringLiteral("Id"), read.id),
             Statements::equalsStored(QStringLiteral("Steekweoorden"), read.keywords),
             Statements::equalsStored(QStringLiteral("Aantek"), read.notes),
             Statements::equalsStored(QStringLiteral("Stamp"), read.stamp));
}

QString mergeDeleteStatement()
{
    return QStringLiteral("DELETE FROM Kampelorivandra_tab1_1");
}

QString mergeInsertStatement(const std::vector<StoredValue>& read)
{
    QStringList values;
    for (const StoredValue& v : read)
        values << (v.isNull() ? Statements::quoted(QString()) : Statements::literal(v));
    return QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 ( Id, Steekweoorden, Aantek, Stamp)")
        + valuesList(values);
}

} // namespace RecordStatements
