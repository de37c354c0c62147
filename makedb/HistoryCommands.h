#pragma once

#include "makedb/Command.h"

#include <ostream>

// The runners of the change log's commands, on a database file or a server
// database (as --copy names them). Each raises ToolError or CopyError with
// the message for the user; nothing is changed then.
namespace MakeDb {

// Gives the database its change log, all at once, while other writers wait;
// says so on out. A database that has it already is left as it is, and out
// says that.
void addHistory(const AddHistory& command, std::ostream& out);

// Writes the change log as plain CSV (formats/Csv.h) to out: a header,
// then a row per change, oldest first.
void showHistory(const ShowHistory& command, std::ostream& out);

// Removes the versions changed before the date, each record's latest version
// kept; says how many on out.
void pruneHistory(const PruneHistory& command, std::ostream& out);

} // namespace MakeDb
