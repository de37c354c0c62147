#pragma once

#include "makedb/Command.h"

#include <string>
#include <vector>

namespace MakeDb {

// The usage that --help prints, and a usage error after its message.
extern const char* const kUsage;

// The command that the tool's arguments (without the program's name) ask
// for. --help and --version win over everything after them. Raises ToolError
// for an unknown option and UsageError for arguments that do not fit the
// usage: a missing or wrong number, paths missing or too many, options that
// do not go together.
Command parseArguments(const std::vector<std::string>& arguments);

} // namespace MakeDb
