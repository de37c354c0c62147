#pragma once

#include <stdexcept>
#include <string>

// The one failure of a copy that reaches the user: what went wrong, in a sentence
// that names the file. The kind lets callers and tests tell the causes apart.
class CopyError : public std::runtime_error {
public:
    enum class Kind {
        NotADatabase, // neither a Jet nor a SQLite file
        Encrypted,    // a Jet file whose pages are encrypted
        Damaged,      // the file is unreadable in part, or its counts do not add up
        MissingTable, // one of the two tables (or one of their columns) is not there
        Target,       // the target cannot be written
        Limit,        // the reader overran its time or output limit
        Sheet,        // a sheet's header or one of its rows cannot be taken (named by its line)
    };

    // Takes the kind and the complete message; raises nothing.
    CopyError(Kind kind, const std::string& message)
        : std::runtime_error(message)
        , kind_(kind)
    {
    }

    // The cause; raises nothing.
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};
