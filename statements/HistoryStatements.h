#pragma once

#include <QString>
#include <QtGlobal>

// The statements that read the change log (data/engine/HistoryTable.h). Each
// reads the log's columns in the table's order: Change, Id, Version, Kind,
// Steekweoorden, Aantek, Stamp, ChangedAt, ChangedBy. A statement is one line
// without a terminating semicolon.
namespace HistoryStatements {

// Every change after change number change, in the order of their numbers
// (the order they committed): what a view that last saw change shows anew.
// Numbers are given out in the order of the commits on both engines, so a
// change that commits after the read that saw change has a higher number.
QString changesAfter(qint64 change);

// Every version of the record of Id id, oldest first.
QString versionsOf(qint64 id);

} // namespace HistoryStatements
