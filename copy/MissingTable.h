#pragma once

#include "copy/CopyError.h"

#include <string>
#include <vector>

// The failure of a source that lacks one of the program's tables (MissingTable):
// one line that names the table missing, lists the tables the source holds
// instead and names the two that a database of the program holds, so that the
// user can tell a wrong file from a damaged one. The names found are the
// source's own and may be anything: at most kListed are listed, each cut to
// kNameBytes bytes, with every control character shown as '?'.
CopyError missingTable(const std::string& source, const std::string& table, const std::vector<std::string>& found);

inline constexpr size_t kListed = 20;
inline constexpr size_t kNameBytes = 64;
