#include "data/ServerLink.h"

#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"
#include "data/engine/Snapshot.h"
#include "data/sqlite/SqliteEngine.h"

std::optional<QString> ServerLink::connectionStringIn(SqliteEngine& file, const QString& path)
{
    if (!file.hasTable(QString::fromLatin1(kTable)))
        return std::nullopt;
    const auto statement = file.prepare(QStringLiteral("SELECT ConnectionString FROM %1").arg(QLatin1String(kTable)),
                                        Engine::Access::ReadOnly);
    Snapshot rows({});
    statement->readInto(rows);
    if (rows.rowCount() != 1) {
        throw EngineError(QStringLiteral("The link file \"%1\" must hold exactly one connection string in its table "
                                         "%2, but holds %3.")
                              .arg(path, QLatin1String(kTable))
                              .arg(rows.rowCount()));
    }
    const QString link = rows.text(0, 0).trimmed();
    if (link.isEmpty())
        throw EngineError(QStringLiteral("The link file \"%1\" holds an empty connection string.").arg(path));
    return link;
}
