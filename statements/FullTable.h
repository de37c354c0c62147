#pragma once

#include <QString>

namespace Statements {

// Every record of the table in ascending order of Id (two blanks before Id):
// the grid's statement at start and after every change to the table.
inline const QString kFullTable = QStringLiteral("SELECT * FROM Kampelorivandra_tab1 ORDER BY  Id");

} // namespace Statements
