/*
 * Collects the name of each environment entry that starts with PG, up to its '=', then unsets them
 * all.
 */
#include "data/ServerEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

void ServerEnvironment::clear()
{
    // The names first: unsetenv() changes the array being walked.
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "PG", 2) != 0)
            continue;
        const char* equals = std::strchr(*entry, '=');
        // An entry without '=' counts whole as the name.
        names.emplace_back(*entry, equals != nullptr ? size_t(equals - *entry) : std::strlen(*entry));
    }
    for (const std::string& name : names)
        unsetenv(name.c_str());
}
