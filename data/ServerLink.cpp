#include "data/ServerLink.h"

#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"
#include "data/sqlite/SqliteEngine.h"
#include "store/Snapshot.h"

namespace {

// What the file holds under the link table's name: "table", "view", or empty for nothing.
QString kindOfLinkTable(SqliteEngine& file)
{
    const auto statement = file.prepare(QStringLiteral("SELECT type FROM sqlite_schema WHERE name = '%1' COLLATE "
                                                       "NOCASE AND type IN ('table', 'view')")
                                            .arg(QLatin1String(ServerLink::kTable)),
                                        Engine::Access::ReadOnly);
    Snapshot rows({});
    statement->readInto(rows);
    return rows.rowCount() == 0 ? QString() : rows.text(0, 0);
}

} // namespace

std::optional<QString> ServerLink::connectionStringIn(SqliteEngine& file)
{
    const QString kind = kindOfLinkTable(file);
    if (kind.isEmpty())
        return std::nullopt;
    if (kind != QStringLiteral("table")) {
        throw EngineError::fromEngine(EngineError::Kind::LinkNotATable, {}, {kind});
    }
    // No link needs more than a few lines: a longer value, even one that the
    // file would compute, fails as it grows, before it takes much memory or time.
    const int previousLimit = sqlite3_limit(file.handle(), SQLITE_LIMIT_LENGTH, kMaxBytes);
    Snapshot rows({});
    try {
        const auto statement
            = file.prepare(QStringLiteral("SELECT ConnectionString FROM %1 LIMIT 2").arg(QLatin1String(kTable)),
                           Engine::Access::ReadOnly);
        statement->readInto(rows);
    } catch (const EngineError& e) {
        sqlite3_limit(file.handle(), SQLITE_LIMIT_LENGTH, previousLimit);
        throw EngineError::fromEngine(EngineError::Kind::LinkUnreadable, e.message());
    }
    sqlite3_limit(file.handle(), SQLITE_LIMIT_LENGTH, previousLimit);
    if (rows.rowCount() != 1) {
        throw EngineError::fromEngine(EngineError::Kind::LinkRows, {},
                                      {rows.rowCount() == 0 ? QStringLiteral("none") : QStringLiteral("several")});
    }
    const QString link = rows.text(0, 0).trimmed();
    if (link.isEmpty()) {
        throw EngineError::fromEngine(EngineError::Kind::LinkEmpty, {});
    }
    return link;
}
