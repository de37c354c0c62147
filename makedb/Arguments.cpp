/*
 * Holds the usage text and turns the tool's argument list into one Command. parseArguments first
 * scans every argument, setting flags, collecting option values and gathering everything else as
 * paths. Only after the scan does it check which options go together and how many paths each
 * command takes. The checks run in a fixed order: the three modes against each other, --plain and
 * --replace, the history commands, --before, --export, --link, --copy, and last the plain create.
 * When an option with a value is repeated, the later value overwrites the earlier one.
 */
#include "makedb/Arguments.h"

#include "makedb/ToolError.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

namespace MakeDb {

// Printed for --help and after a usage error's message; the option names in it are the ones
// parseArguments matches.
const char* const kUsage
    = "usage: kampelo-makedb [--demo | --records N] FILE | SERVER\n"
      "       kampelo-makedb --copy [--time-limit SECONDS] SOURCE TARGET\n"
      "       kampelo-makedb --link CONNECTION FILE\n"
      "       kampelo-makedb --export [--plain] [--replace] SOURCE OUT\n"
      "       kampelo-makedb --add-history DATABASE\n"
      "       kampelo-makedb --history DATABASE [ID]\n"
      "       kampelo-makedb --prune-history DATABASE --before DATE\n"
      "       kampelo-makedb --help | --version\n"
      "\n"
      "  FILE                a new database file with the tables Kampelorivandra_tab1 and\n"
      "                      Kampelorivandra_tab1_1, empty unless:\n"
      "  SERVER              instead of FILE: a database on a PostgreSQL server, as a\n"
      "                      postgresql:// URI or a libpq connection string\n"
      "                      (\"host=db dbname=kampelo user=admin\"), made with the encoding UTF8,\n"
      "                      LC_COLLATE C and LC_CTYPE C.UTF-8 (see the manual page); gets the\n"
      "                      same tables, the program's LIKE operators (schema kampelo) and\n"
      "                      the search's trigram indexes\n"
      "  --demo              with a few dozen demo records\n"
      "  --records N         with N generated records\n"
      "  --copy SOURCE TARGET\n"
      "                      copies both tables from SOURCE, a Jet file (.mdb, .accdb), one\n"
      "                      of the program's database files or a SERVER, into the new file\n"
      "                      or the SERVER database without the tables TARGET: every record\n"
      "                      with its Id; the next Id continues after SOURCE's own. All or\n"
      "                      nothing: on any failure no TARGET is left behind (a SERVER keeps\n"
      "                      nothing of the copy).\n"
      "                      SOURCE may be a sheet, IN.csv (either form) or IN.xlsx: its\n"
      "                      header row names the columns, Id optional (rows numbered from 1)\n"
      "  --link CONNECTION FILE\n"
      "                      writes the new link file FILE: put it beside the program as\n"
      "                      Kampelorivandra.mdb and the program uses the server database\n"
      "                      that CONNECTION names. CONNECTION holds no password: each user's\n"
      "                      ~/.pgpass does, or the server signs users in without one.\n"
      "  --export SOURCE OUT writes every record of SOURCE (one of the program's database\n"
      "                      files or a SERVER) into OUT, in Id order with a header row:\n"
      "                      OUT.csv as CSV for a spreadsheet (UTF-8 with a byte-order mark,\n"
      "                      the locale's separator, texts that would run as formulas\n"
      "                      made harmless), OUT.xlsx as a workbook\n"
      "  --plain             with --export to .csv: plain CSV for programs (RFC 4180,\n"
      "                      comma, every text exactly as stored, NULL apart from \"\")\n"
      "  --replace           with --export: replaces an existing OUT\n"
      "  --add-history DATABASE\n"
      "                      gives the database (a FILE or a SERVER, as --copy takes them)\n"
      "                      its change log, once: an \"as found\" version of every record,\n"
      "                      the records untouched; every change from then on is logged.\n"
      "                      New databases have it from the start.\n"
      "  --history DATABASE [ID]\n"
      "                      prints the change log as CSV (UTF-8, CR LF), oldest change\n"
      "                      first: Id, version, kind, when (UTC), who and the fields; with\n"
      "                      ID only that record's\n"
      "  --prune-history DATABASE --before DATE\n"
      "                      removes the versions changed before DATE (YYYY-MM-DD, UTC),\n"
      "                      keeping each record's latest, and says how many\n"
      "  --time-limit SECONDS\n"
      "                      the longest the reader of a Jet file or a workbook may go without\n"
      "                      delivering a record before it is taken as hung (default 60)\n"
      "\n"
      "An existing FILE or TARGET is never overwritten, nor a SERVER database that holds\n"
      "the program's tables; nor an existing OUT without --replace.\n";

namespace {

// The whole number that text spells in decimal digits, between lowest and
// highest; raises UsageError naming option otherwise.
std::int64_t wholeNumber(const std::string& option, const std::string& text, std::int64_t lowest, std::int64_t highest)
{
    // from_chars does not skip blanks and stops at the first non-digit, so "12x" leaves stop short
    // of end and is refused. A value beyond the int64 range gives result_out_of_range.
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // text.empty() is tested first, so front() is never read on an empty string. A sign is refused
    // outright because from_chars accepts a leading '-', and "-0" would otherwise pass a lowest of
    // 0.
    if (text.empty() || text.front() == '-' || text.front() == '+' || error != std::errc() || stop != end
        || value < lowest || value > highest)
        throw UsageError(option + " takes a whole number from " + std::to_string(lowest) + " to "
                         + std::to_string(highest) + ", not '" + text + "'");
    return value;
}

// Whether text is a date YYYY-MM-DD, or one with the time HH:MM:SS after a
// blank, as the change log writes its times (so that the two compare as
// text): digits where digits go, a month from 01 to 12, a day from 01 to 31.
bool validDate(const std::string& text)
{
    // Both patterns share their first ten characters, so a plain date is matched against the start
    // of kDateTime. In the longer form, the blank and the colons must match exactly.
    static constexpr std::string_view kDate = "dddd-dd-dd";
    static constexpr std::string_view kDateTime = "dddd-dd-dd dd:dd:dd";
    if (text.size() != kDate.size() && text.size() != kDateTime.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kDateTime[i] == 'd' ? !digit : text[i] != kDateTime[i])
            return false;
    }
    // Month and day come from fixed positions, so "2024-13-01" gives month 13 and is refused.
    const int month = (text[5] - '0') * 10 + (text[6] - '0');
    const int day = (text[8] - '0') * 10 + (text[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

} // namespace

Command parseArguments(const std::vector<std::string>& arguments)
{
    bool demo = false;
    bool copy = false;
    bool link = false;
    bool exportTable = false;
    bool plain = false;
    bool replace = false;
    // --add-history, --history or --prune-history, as given.
    std::string history;
    std::optional<std::string> before;
    std::optional<std::int64_t> records;
    std::optional<std::int64_t> timeLimit;
    std::vector<std::string> paths;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Anything that is not an option is a path, kept in the order given. Every argument
        // beginning with '-', even '-' alone, must be a known option.
        const std::string& argument = arguments[i];
        // --help and --version return at once, so nothing after them is checked. Arguments before
        // them have already been scanned, so an unknown option there still throws.
        if (argument == "--help")
            return ShowHelp{};
        if (argument == "--version")
            return ShowVersion{};
        if (argument == "--demo")
            demo = true;
        else if (argument == "--copy")
            copy = true;
        else if (argument == "--link")
            link = true;
        else if (argument == "--export")
            exportTable = true;
        else if (argument == "--plain")
            plain = true;
        else if (argument == "--replace")
            replace = true;
        else if (argument == "--add-history" || argument == "--history" || argument == "--prune-history") {
            // Repeating the same history option is allowed. Two different ones are refused, with
            // the message naming the first and then the second.
            if (!history.empty() && history != argument)
                throw UsageError(history.append(" and ").append(argument).append(" do not go together"));
            history = argument;
        } else if (argument == "--before") {
            if (i + 1 == arguments.size())
                throw UsageError("--before needs a date after it");
            // The value after --before is taken as it stands, even if it starts with '-'. It is
            // validated only for --prune-history, below.
            before = arguments[++i];
        } else if (argument == "--records" || argument == "--time-limit") {
            if (i + 1 == arguments.size())
                throw UsageError(argument + " needs a number after it");
            const bool isRecords = argument == "--records";
            // --records allows 0 up to the int64 maximum, and --time-limit 1 to 86400 seconds.
            const std::int64_t value = wholeNumber(argument, arguments[++i], isRecords ? 0 : 1,
                                                   isRecords ? std::numeric_limits<std::int64_t>::max() : 86400);
            (isRecords ? records : timeLimit) = value;
        } else if (argument.starts_with('-'))
            throw ToolError("unknown option " + argument);
        else if (argument.empty())
            throw UsageError("an empty name is no file or server");
        else
            paths.push_back(argument);
    }

    // At most one of the three modes may be given; with all three, the message is the one about
    // --copy and --link.
    if (int(copy) + int(link) + int(exportTable) > 1)
        throw UsageError(copy && link ? "--copy and --link do not go together"
                                      : "--export goes with neither --copy nor --link");
    // This check comes before the history commands, so --plain or --replace is refused with any
    // command but --export.
    if ((plain || replace) && !exportTable)
        throw UsageError(std::string(plain ? "--plain" : "--replace") + " goes only with --export");
    if (!history.empty()) {
        if (copy || link || exportTable || demo || records || timeLimit)
            throw UsageError(history + " takes no other option");
        // --before is required exactly for --prune-history: it is refused with --add-history or
        // --history, and its absence is refused for --prune-history.
        if (before.has_value() != (history == "--prune-history"))
            throw UsageError(before ? "--before goes only with --prune-history"
                                    : "--prune-history needs --before DATE");
        if (paths.empty())
            throw UsageError(history + " needs a database");
        if (history == "--history") {
            if (paths.size() > 2)
                throw UsageError("--history takes a database and at most one Id");
            std::optional<std::int64_t> id;
            // A second path is read as the Id, a whole number of 0 or more; the first path is
            // always the database.
            if (paths.size() == 2)
                id = wholeNumber("the Id", paths[1], 0, std::numeric_limits<std::int64_t>::max());
            return ShowHistory{paths[0], id};
        }
        if (paths.size() != 1)
            throw UsageError(history + " takes one database");
        if (history == "--add-history")
            return AddHistory{paths[0]};
        // The date is checked only here, after the path count, so a wrong number of databases is
        // reported before a bad date.
        if (!validDate(*before))
            throw UsageError("--before takes a date as YYYY-MM-DD (UTC), or YYYY-MM-DD HH:MM:SS, not '" + *before
                             + "'");
        return PruneHistory{paths[0], *before};
    }
    // Outside the history commands, --before has no use.
    if (before)
        throw UsageError("--before goes only with --prune-history");
    if (exportTable) {
        // --plain and --replace are already known to come only with --export; every other option
        // is refused here.
        if (demo || records || timeLimit)
            throw UsageError("--export takes only --plain and --replace");
        if (paths.size() != 2)
            throw UsageError("--export takes a source and a file to write");
        return Export{paths[0], paths[1], plain, replace};
    }
    if (link) {
        if (demo || records || timeLimit)
            throw UsageError("--link takes no other option");
        if (paths.size() != 2)
            throw UsageError("--link takes a connection string and a file");
        return Link{paths[0], paths[1]};
    }
    if (copy) {
        if (demo || records)
            throw UsageError("--copy brings records over; --demo and --records do not go with it");
        if (paths.size() != 2)
            throw UsageError("--copy takes a source and a target");
        // wholeNumber has already bounded the time limit to 1..86400, so it fits an int; without
        // --time-limit, the default in Copy applies.
        return Copy{paths[0], paths[1], int(timeLimit.value_or(Copy::kDefaultTimeLimitSeconds))};
    }
    // Only a create is left at this point, and --time-limit has no use there.
    if (timeLimit)
        throw UsageError("--time-limit goes only with --copy");
    if (paths.size() != 1)
        throw UsageError(paths.empty() ? "a new file or server database is needed" : "one new database at a time");
    // records defaults to 0, so a create without --demo or --records gives empty tables.
    return Create{paths[0], demo, records.value_or(0)};
}

} // namespace MakeDb
