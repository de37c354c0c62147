/*
 * Builds each change-log read from one shared column list and WHERE prefix, adding a condition and
 * an order.
 */
#include "statements/HistoryStatements.h"

namespace HistoryStatements {
namespace {

// The trailing "WHERE " lets each statement append only its condition.
const QString kSelect = QStringLiteral("SELECT Change, Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt, "
                                       "ChangedBy FROM Kampelorivandra_hist WHERE ");

} // namespace

QString changesAfter(qint64 change)
{
    return kSelect + QStringLiteral("Change > %1 ORDER BY Change").arg(change);
}

QString versionsOf(qint64 id)
{
    return kSelect + QStringLiteral("Id = %1 ORDER BY Version").arg(id);
}

} // namespace HistoryStatements
