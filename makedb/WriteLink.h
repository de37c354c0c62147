#pragma once

#include "makedb/Command.h"

#include <ostream>

namespace MakeDb {

// Writes the new link file that link names, holding its connection string
// once the string has passed the program's own checks of a link, all or
// nothing; then tells out what it wrote and where it goes. Raises CopyError
// when the file exists already or cannot be written, ToolError when the
// connection string is unfit for a link.
void writeLink(const Link& link, std::ostream& out);

} // namespace MakeDb
