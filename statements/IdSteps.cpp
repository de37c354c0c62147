/*
 * Writes the SQL text that reads the full table one Id range at a time.
 */
#include "statements/IdSteps.h"

namespace Statements {

QString idFromTo(qint64 first, qint64 last)
{
    return QStringLiteral("Id >= ") + QString::number(first) + QStringLiteral(" AND Id <= ") + QString::number(last);
}

QString firstIdFrom(qint64 from)
{
    return QStringLiteral("SELECT min(Id) FROM Kampelorivandra_tab1 WHERE Id >= ") + QString::number(from);
}

Query::IdSteps fullTableSteps()
{
    // kFullTable is these two parts with a blank between them.
    return {QStringLiteral("Kampelorivandra_tab1"),
            [](qint64 first, qint64 last) {
                // The range goes before ORDER BY, which keeps kFullTable's two blanks; first 1 and
                // last 500 give "... WHERE Id >= 1 AND Id <= 500 ORDER BY  Id".
                return QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE ") + idFromTo(first, last)
                    + QStringLiteral(" ORDER BY  Id");
            },
            firstIdFrom};
}

} // namespace Statements
