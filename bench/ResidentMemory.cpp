/*
 * Scans the status file token by token for VmRSS: and returns the number after it.
 */
#include "ResidentMemory.h"

#include <fstream>
#include <string>

long residentKib()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key)
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
    return 0;
}
