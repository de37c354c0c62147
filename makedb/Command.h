#pragma once

#include <cstdint>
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

using Command = std::variant<ShowHelp, ShowVersion, Create, Copy, Link, Export>;

} // namespace MakeDb
