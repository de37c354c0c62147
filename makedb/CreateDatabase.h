#pragma once

#include "makedb/Command.h"

namespace MakeDb {

// Makes the new file or server database that create names, with the two
// tables and the records asked for, numbered from 1: all or nothing, through
// the sink of its kind. Prints nothing. Raises CopyError.
void createDatabase(const Create& create);

} // namespace MakeDb
