/*
 * Builds the SQL text that reads the change log table Kampelorivandra_hist and the INSERT that
 * puts a record back into Kampelorivandra_tab1. Each function returns one statement as a string.
 * versionsStatement and latestStatement share one SELECT through ofRecord and differ only in the
 * suffix they append. Id and restored values go in through SqlLiterals and the Statements helpers,
 * while the search text of deletedStatement is quoted by Statements::quoted alone.
 */
#include "statements/RecordHistoryStatements.h"

#include "statements/Quoting.h"

namespace RecordHistoryStatements {

namespace {

// Every SELECT of the log names these columns, so each returns the same columns in the same order.
const QString kColumns
    = QStringLiteral("Change, Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt, ChangedBy");

// The version rows of one record, newest first, as many as limit says (none: all).
QString ofRecord(const SqlLiterals& literals, const StoredValue& id, const QString& limit)
{
    // Change orders the rows within one Version. limit is appended as it stands, so a non-empty
    // limit must begin with a blank.
    return QStringLiteral("SELECT %1 FROM Kampelorivandra_hist WHERE %2 ORDER BY Version DESC, Change DESC%3")
        .arg(kColumns, Statements::equalsStored(literals, QStringLiteral("Id"), id), limit);
}

} // namespace

QString probeStatement()
{
    // The condition 1 = 0 keeps the result empty even where the log exists; only whether the
    // statement runs tells anything.
    return QStringLiteral("SELECT Change FROM Kampelorivandra_hist WHERE 1 = 0");
}

QString versionsStatement(const SqlLiterals& literals, const StoredValue& id)
{
    return ofRecord(literals, id, QString());
}

QString latestStatement(const SqlLiterals& literals, const StoredValue& id)
{
    // With " LIMIT 1", only the first row of ofRecord's order comes back: the highest Version, and
    // within it the highest Change.
    return ofRecord(literals, id, QStringLiteral(" LIMIT 1"));
}

QString deletedStatement(const QString& search)
{
    // The subquery keeps a row only when it has the highest Change of its Id. A record deleted and
    // then written again therefore does not show, because its latest row is not the delete.
    QString statement = QStringLiteral("SELECT %1 FROM Kampelorivandra_hist h WHERE h.Kind = 'deleted' AND h.Change = "
                                       "(SELECT MAX(l.Change) FROM Kampelorivandra_hist l WHERE l.Id = h.Id)")
                            .arg(kColumns);
    if (!search.isEmpty()) {
        // The whole pattern is quoted once and put in three times, since arg fills every %1.
        const QString pattern = Statements::quoted(QStringLiteral("%") + search + QStringLiteral("%"));
        statement
            += QStringLiteral(" AND (h.Steekweoorden like %1 OR h.Aantek like %1 OR h.Stamp like %1)").arg(pattern);
    }
    return statement + QStringLiteral(" ORDER BY h.Change DESC");
}

QString restoreStatement(const SqlLiterals& literals, const RecordValues& values, bool withId)
{
    // An empty field is written as the empty text, as the editor's insert does.
    const auto value = [&literals](const StoredValue& v) {
        // A null value becomes the engine's empty text, never NULL.
        return v.isNull() ? literals.text(QString()) : Statements::literal(literals, v);
    };
    const QString fields = value(values.keywords) + QStringLiteral(", ") + value(values.notes) + QStringLiteral(", ")
        + value(values.stamp);
    if (withId) {
        return QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) VALUES (%1, %2)")
            .arg(Statements::literal(literals, values.id), fields);
    }
    return QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) VALUES (%1)").arg(fields);
}

} // namespace RecordHistoryStatements
