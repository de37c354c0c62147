// The tool's arguments read into one command: every form of the usage, the
// numbers with their limits, and what does not fit (a usage error, exit 2)
// apart from an unknown option (an error, exit 1).

#include "makedb/Arguments.h"
#include "makedb/ToolError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace MakeDb {

// The command in words, for the failure messages (found by GoogleTest next to the command's types).
void PrintTo(const Command& c, std::ostream* os)
{
    // std::visit calls the lambda with whichever alternative the variant holds, and each branch
    // writes that alternative's fields on one line, so a failed EXPECT_EQ shows both commands in
    // words. It is a free function in MakeDb so GoogleTest finds it by argument-dependent lookup.
    std::visit(
        [os](const auto& command) {
            using T = std::decay_t<decltype(command)>;
            // Because these are if constexpr branches, only the branch for the held type is
            // compiled for it, so each branch may use members that only that type has. The final
            // else takes every type not named above, and it compiles only for types that have
            // database and before.
            if constexpr (std::is_same_v<T, ShowHelp>)
                *os << "help";
            else if constexpr (std::is_same_v<T, ShowVersion>)
                *os << "version";
            else if constexpr (std::is_same_v<T, Create>)
                *os << "create " << command.target << (command.demo ? " demo " : " ") << command.records;
            else if constexpr (std::is_same_v<T, Copy>)
                *os << "copy " << command.source << " " << command.target << " " << command.timeLimitSeconds;
            else if constexpr (std::is_same_v<T, Link>)
                *os << "link " << command.connection << " " << command.file;
            else if constexpr (std::is_same_v<T, Export>)
                *os << "export " << command.source << " " << command.out << (command.plain ? " plain" : "")
                    << (command.replace ? " replace" : "");
            else if constexpr (std::is_same_v<T, AddHistory>)
                *os << "add history " << command.database;
            else if constexpr (std::is_same_v<T, ShowHistory>)
                *os << "history " << command.database << " " << (command.id ? std::to_string(*command.id) : "all");
            else
                *os << "prune history " << command.database << " before " << command.before;
        },
        c);
}

} // namespace MakeDb

namespace {

using namespace MakeDb;

// One accepted argument list and the command it must give. The list holds only what follows the
// program's name: {"new.mdb"} alone already names the database to create.
struct ParseCase {
    // Turned into the test's name by the generator lambda at the end of INSTANTIATE_TEST_SUITE_P,
    // so it must be unique and made only of letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    // Compared with the parsed result through EXPECT_EQ, so the alternative and every field must
    // match.
    Command command;
};

// Only the name is printed for the parameter, so the output for a failure stays one short word.
// The command itself is printed by the MakeDb PrintTo.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class Parse : public ::testing::TestWithParam<ParseCase> { };

// One test body for every ParseCase: the parse must neither throw nor give a different alternative
// or field.
TEST_P(Parse, GivesTheCommand)
{
    EXPECT_EQ(parseArguments(GetParam().arguments), GetParam().command);
}

// What the cases pin down: options may come after the path (RecordsAfterThePath), a connection
// string is a target like a file name (Server), --copy without --time-limit gives 60, and 86400 is
// still accepted (86401 is refused below). --help after a known option wins even over a later
// unknown one, while UnknownBeforeHelp in the refusals shows that an unknown option before it is
// an error. --version ignores the paths that follow it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    ::testing::Values(ParseCase{"Empty", {"new.mdb"}, Create{"new.mdb", false, 0}},
                      ParseCase{"Demo", {"--demo", "new.mdb"}, Create{"new.mdb", true, 0}},
                      ParseCase{"Records", {"--records", "2500", "new.mdb"}, Create{"new.mdb", false, 2500}},
                      ParseCase{"RecordsAfterThePath", {"new.mdb", "--records", "0"}, Create{"new.mdb", false, 0}},
                      ParseCase{"DemoAndRecords", {"--demo", "--records", "3", "new.mdb"}, Create{"new.mdb", true, 3}},
                      ParseCase{"Server", {"host=db dbname=k"}, Create{"host=db dbname=k", false, 0}},
                      ParseCase{"Copy", {"--copy", "old.mdb", "new.mdb"}, Copy{"old.mdb", "new.mdb", 60}},
                      ParseCase{"CopyWithTimeLimit", {"--time-limit", "5", "--copy", "a", "b"}, Copy{"a", "b", 5}},
                      ParseCase{
                          "LongestTimeLimit", {"--copy", "--time-limit", "86400", "a", "b"}, Copy{"a", "b", 86400}},
                      ParseCase{"Link", {"--link", "host=db", "k.link"}, Link{"host=db", "k.link"}},
                      ParseCase{"Export", {"--export", "k.mdb", "out.csv"}, Export{"k.mdb", "out.csv", false, false}},
                      ParseCase{"ExportPlainReplacing",
                                {"--replace", "--export", "k.mdb", "--plain", "out.csv"},
                                Export{"k.mdb", "out.csv", true, true}},
                      ParseCase{"AddHistory", {"--add-history", "k.mdb"}, AddHistory{"k.mdb"}},
                      ParseCase{"History", {"--history", "host=db"}, ShowHistory{"host=db", std::nullopt}},
                      ParseCase{"HistoryOfOneRecord", {"--history", "k.mdb", "42"}, ShowHistory{"k.mdb", 42}},
                      ParseCase{"PruneHistory",
                                {"--prune-history", "k.mdb", "--before", "2024-02-29"},
                                PruneHistory{"k.mdb", "2024-02-29"}},
                      ParseCase{"PruneHistoryBeforeATime",
                                {"--before", "2024-02-29 13:05:00", "--prune-history", "k.mdb"},
                                PruneHistory{"k.mdb", "2024-02-29 13:05:00"}},
                      ParseCase{"Help", {"--help"}, ShowHelp{}},
                      ParseCase{"HelpWinsOverWhatFollows", {"--demo", "--help", "--bogus"}, ShowHelp{}},
                      ParseCase{"Version", {"--version", "a", "b", "c"}, ShowVersion{}}),
    [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

// Usage stands for a thrown UsageError, Error for any other ToolError.
enum class Refusal { Usage, Error };

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;
    Refusal refusal;
    // A piece of the message that must appear in it, not the whole message.
    const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refuse : public ::testing::TestWithParam<RefusalCase> { };

// A refused list must throw the expected kind with the expected words. A command that comes back
// at all is a failure.
TEST_P(Refuse, SaysWhyAndDoesNothing)
{
    const RefusalCase& c = GetParam();
    std::optional<std::string> usage;
    std::optional<std::string> error;
    // UsageError is caught before ToolError, so that a UsageError reaches its own handler even if
    // it is a kind of ToolError.
    try {
        const Command command = parseArguments(c.arguments);
        // ADD_FAILURE lets the test go on, and the ASSERT below then fails as well because neither
        // message was set.
        ADD_FAILURE() << "accepted as " << ::testing::PrintToString(command);
    } catch (const UsageError& e) {
        usage = e.what();
    } catch (const ToolError& e) {
        error = e.what();
    }
    // Only the message of the expected kind counts. A usage error where an error is expected
    // leaves message empty and stops the test at the ASSERT.
    const std::optional<std::string>& message = c.refusal == Refusal::Usage ? usage : error;
    // On failure this reports what was thrown instead, or nothing when the list was accepted.
    ASSERT_TRUE(message.has_value()) << (usage ? "usage error: " + *usage : error ? "error: " + *error : "");
    EXPECT_NE(message->find(c.says), std::string::npos) << *message;
}

// Some messages are shared across options: --records with --copy is refused with a message that
// names --demo, as --demo with --copy is. Numbers are refused quoted as given, so '0', '-5' and
// '+5' each appear in their own message. A count too big for its type gives the "whole number"
// message. A month of 13 and a time without seconds both fail the YYYY-MM-DD form.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refuse,
    ::testing::Values(
        RefusalCase{"Nothing", {}, Refusal::Usage, "is needed"},
        RefusalCase{"TwoTargets", {"a.mdb", "b.mdb"}, Refusal::Usage, "one new database"},
        RefusalCase{"UnknownOption", {"--bogus", "a.mdb"}, Refusal::Error, "unknown option --bogus"},
        RefusalCase{"UnknownBeforeHelp", {"-x", "--help"}, Refusal::Error, "unknown option -x"},
        RefusalCase{"RecordsWithoutNumber", {"a.mdb", "--records"}, Refusal::Usage, "needs a number"},
        RefusalCase{"RecordsNotANumber", {"--records", "many", "a.mdb"}, Refusal::Usage, "'many'"},
        RefusalCase{"RecordsHalfANumber", {"--records", "12k", "a.mdb"}, Refusal::Usage, "'12k'"},
        RefusalCase{"RecordsNegative", {"--records", "-5", "a.mdb"}, Refusal::Usage, "'-5'"},
        RefusalCase{"RecordsWithSign", {"--records", "+5", "a.mdb"}, Refusal::Usage, "'+5'"},
        RefusalCase{"RecordsTooMany", {"--records", "99999999999999999999", "a.mdb"}, Refusal::Usage, "whole number"},
        RefusalCase{"EmptyPath", {""}, Refusal::Usage, "empty name"},
        RefusalCase{"CopyOnePath", {"--copy", "a.mdb"}, Refusal::Usage, "a source and a target"},
        RefusalCase{"CopyWithDemo", {"--copy", "--demo", "a", "b"}, Refusal::Usage, "--demo"},
        RefusalCase{"CopyWithRecords", {"--copy", "--records", "1", "a", "b"}, Refusal::Usage, "--demo"},
        RefusalCase{"TimeLimitZero", {"--copy", "--time-limit", "0", "a", "b"}, Refusal::Usage, "'0'"},
        RefusalCase{
            "TimeLimitOverADay", {"--copy", "--time-limit", "86401", "a", "b"}, Refusal::Usage, "from 1 to 86400"},
        RefusalCase{"TimeLimitWithoutCopy", {"--time-limit", "5", "a"}, Refusal::Usage, "only with"},
        RefusalCase{"LinkOnePath", {"--link", "host=db"}, Refusal::Usage, "a connection string and"},
        RefusalCase{"LinkWithDemo", {"--link", "--demo", "host=db", "f"}, Refusal::Usage, "no other"},
        RefusalCase{"CopyAndLink", {"--copy", "--link", "a", "b"}, Refusal::Usage, "do not go together"},
        RefusalCase{"ExportOnePath", {"--export", "a.mdb"}, Refusal::Usage, "a source and a file"},
        RefusalCase{"ExportAndCopy", {"--export", "--copy", "a", "b"}, Refusal::Usage, "neither --copy"},
        RefusalCase{"ExportWithDemo", {"--export", "--demo", "a", "b.csv"}, Refusal::Usage, "only --plain"},
        RefusalCase{"PlainWithoutExport", {"--plain", "a.mdb"}, Refusal::Usage, "only with --export"},
        RefusalCase{"ReplaceWithoutExport", {"--copy", "--replace", "a", "b"}, Refusal::Usage, "only with --export"},
        RefusalCase{"AddHistoryWithoutDatabase", {"--add-history"}, Refusal::Usage, "needs a database"},
        RefusalCase{"AddHistoryOfTwo", {"--add-history", "a", "b"}, Refusal::Usage, "one database"},
        RefusalCase{"AddHistoryWithCopy", {"--add-history", "--copy", "a", "b"}, Refusal::Usage, "no other option"},
        RefusalCase{"HistoryAndPrune", {"--history", "--prune-history", "a"}, Refusal::Usage, "do not go together"},
        RefusalCase{"HistoryOfNoNumber", {"--history", "a", "x1"}, Refusal::Usage, "'x1'"},
        RefusalCase{"HistoryOfTwoIds", {"--history", "a", "1", "2"}, Refusal::Usage, "at most one Id"},
        RefusalCase{"PruneWithoutBefore", {"--prune-history", "a"}, Refusal::Usage, "needs --before"},
        RefusalCase{"BeforeWithoutDate", {"--prune-history", "a", "--before"}, Refusal::Usage, "needs a date"},
        RefusalCase{"BeforeWithoutPrune", {"--history", "a", "--before", "2024-01-01"}, Refusal::Usage, "only with"},
        RefusalCase{"BeforeAlone", {"a.mdb", "--before", "2024-01-01"}, Refusal::Usage, "only with"},
        RefusalCase{"BeforeNoDate", {"--prune-history", "a", "--before", "yesterday"}, Refusal::Usage, "'yesterday'"},
        RefusalCase{"BeforeNoMonth", {"--prune-history", "a", "--before", "2024-13-01"}, Refusal::Usage, "YYYY-MM-DD"},
        RefusalCase{
            "BeforeShortTime", {"--prune-history", "a", "--before", "2024-01-01 10:00"}, Refusal::Usage, "YYYY-MM-DD"}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

} // namespace
