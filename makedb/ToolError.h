#pragma once

#include <stdexcept>
#include <string>

namespace MakeDb {

// Arguments that do not fit the usage: main prints the message and the usage
// on standard error and exits with 2. Nothing has been done then.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

// A failure of the tool that is no failure of a copy (those are CopyError):
// main prints the message and exits with 1, as for every other error.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

} // namespace MakeDb
