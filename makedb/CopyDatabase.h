#pragma once

#include "makedb/Command.h"

#include <ostream>

namespace MakeDb {

// Copies both tables from copy's source (a Jet file, one of the program's
// files or a server database) into its target (a new file or a server
// database without the tables), all or nothing, and prints one line a table
// to out. Raises CopyError, or ToolError naming the source for any other failure.
void copyDatabase(const Copy& copy, std::ostream& out);

} // namespace MakeDb
