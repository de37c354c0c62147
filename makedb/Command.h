#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

// What kampelo-makedb is asked to do, read from its arguments (Arguments.h)
// and carried out by the runner of its kind.
namespace MakeDb {

// --help: the usage on standard output.
struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};

// --version: the tool's name and version.
struct ShowVersion {
    bool operator==(const ShowVersion&) const = default;
};

// [--demo] [--records N] TARGET: a new file or server database with the two
// tables, holding the demo records and then N generated ones.
struct Create {
    std::string target;
    bool demo = false;
    std::int64_t records = 0;
    bool operator==(const Create&) const = default;
};

// --copy [--time-limit SECONDS] SOURCE TARGET: both tables from SOURCE into
// the new file or the server database without the tables TARGET.
struct Copy {
    static constexpr int kDefaultTimeLimitSeconds = 60;
    std::string source;
    std::string target;
    int timeLimitSeconds = kDefaultTimeLimitSeconds;
    bool operator==(const Copy&) const = default;
};

// --link CONNECTION FILE: the new link file FILE naming the server database.
struct Link {
    std::string connection;
    std::string file;
    bool operator==(const Link&) const = default;
};

// --export [--plain] [--replace] SOURCE OUT: the main table of SOURCE (one of
// the program's files or a server database) into the file OUT, in the form
// that OUT's extension names (CSV for a spreadsheet, plain CSV with --plain,
// a workbook); an existing OUT only with --replace.
struct Export {
    std::string source;
    std::string out;
    bool plain = false;
    bool replace = false;
    bool operator==(const Export&) const = default;
};

// --add-history DATABASE: the change log for the file or server database
// that has none yet, with an "as found" version of every record.
struct AddHistory {
    std::string database;
    bool operator==(const AddHistory&) const = default;
};

// --history DATABASE [ID]: the change log as CSV on standard output, oldest
// change first; with id only that record's.
struct ShowHistory {
    std::string database;
    std::optional<std::int64_t> id;
    bool operator==(const ShowHistory&) const = default;
};

// --prune-history DATABASE --before DATE: removes the versions changed
// before DATE (YYYY-MM-DD, or with a time as the log writes it), each
// record's latest version kept.
struct PruneHistory {
    std::string database;
    std::string before;
    bool operator==(const PruneHistory&) const = default;
};

using Command = std::variant<ShowHelp, ShowVersion, Create, Copy, Link, Export, AddHistory, ShowHistory, PruneHistory>;

} // namespace MakeDb
