// kampelo-makedb: makes a database for the program, in a file or on a server
// (the two tables, empty, with demo records or with generated ones); copies
// both tables from an older Jet file, one of the program's files or a server
// into a new file or an empty server database; writes the link file that
// sends the program to a server; exports the records into a CSV file or a
// workbook; or gives a database its change log, prints it or prunes it. See
// Arguments.cpp for the usage.
//
// Every failure is an exception caught here: one message on standard error
// and exit code 1, or for arguments that do not fit, the usage and 2.

#include "data/ServerEnvironment.h"
#include "makedb/Arguments.h"
#include "makedb/CopyDatabase.h"
#include "makedb/CreateDatabase.h"
#include "makedb/ExportDatabase.h"
#include "makedb/HistoryCommands.h"
#include "makedb/ToolError.h"
#include "makedb/WriteLink.h"

#include <cstdio>
#include <exception>
#include <iostream>

namespace {

// One call operator per runner, chosen by the command's type.
template <typename... Runs>
struct Dispatch : Runs... {
    using Runs::operator()...;
};
template <typename... Runs>
Dispatch(Runs...) -> Dispatch<Runs...>;

} // namespace

int main(int argc, char** argv)
{
    using namespace MakeDb;
    // The connection strings given decide everything; nothing comes from PG* variables.
    ServerEnvironment::clear();
    try {
        const Command command = parseArguments({argv + 1, argv + argc});
        std::visit(Dispatch{
                       [](const ShowHelp&) { std::cout << kUsage; },
                       [](const ShowVersion&) { std::cout << "kampelo-makedb " << KAMPELO_VERSION << '\n'; },
                       [](const Create& create) { createDatabase(create); },
                       [](const Copy& copy) { copyDatabase(copy, std::cout); },
                       [](const Link& link) { writeLink(link, std::cout); },
                       [](const Export& exportTable) { exportDatabase(exportTable, std::cout); },
                       [](const AddHistory& add) { addHistory(add, std::cout); },
                       [](const ShowHistory& show) { showHistory(show, std::cout); },
                       [](const PruneHistory& prune) { pruneHistory(prune, std::cout); },
                   },
                   command);
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const UsageError& e) {
        std::cerr << "kampelo-makedb: " << e.what() << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "kampelo-makedb: " << e.what() << '\n';
        return 1;
    }
}
