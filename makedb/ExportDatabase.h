#pragma once

#include "makedb/Command.h"

#include <ostream>

namespace MakeDb {

// Writes every record of the main table of exportTable's source (one of the
// program's files or a server database), in Id order, into its file in the
// form that the file's extension names, and prints how many to out. Raises
// UsageError for an extension that names no form, FormatError when the file
// exists (without replace) or cannot be written, CopyError when the source
// cannot be read, and ToolError naming the source for any other failure.
void exportDatabase(const Export& exportTable, std::ostream& out);

} // namespace MakeDb
