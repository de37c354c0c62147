/*
 * Builds quoted SQL text and runs statements on a Query: executeStatement resets and executes it,
 * and reload then opens the result.
 */
#include "data/Statements.h"

#include "data/Query.h"

namespace Statements {

QString quoted(const QString& value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'\'';
    for (const QChar c : value) {
        // Example: a'b becomes 'a''b'.
        if (c == u'\'')
            out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

void executeStatement(Query& query, const QStringList& lines, Engine::Access access)
{
    query.close();
    query.clearSql();
    for (const QString& line : lines)
        query.addSql(line);
    query.setReadOnly(access == Engine::Access::ReadOnly);
    query.execute();
}

void reload(Query& query, const QStringList& lines, Engine::Access access)
{
    executeStatement(query, lines, access);
    // Reached only when execute() did not throw.
    query.open();
}

} // namespace Statements
