#pragma once

#include <string>
#include <vector>

// Runs another program as a benchmark measures it, and the page cache around
// it, for the benchmarks that compare a command of ours with another tool.
namespace ChildRun {

// What one run cost, as the kernel counted it for the child and its children.
struct Cost {
    bool ok = false;       // it ran and exited with 0
    double seconds = 0;    // wall time
    double cpuSeconds = 0; // user and system time
    long peakKiB = 0;      // the largest resident set
    long minorFaults = 0;  // page faults served without reading the disk
    long majorFaults = 0;  // page faults that read the disk
};

// Runs argv (found on PATH) with standard output to stdoutPath (/dev/null
// when empty) and waits for it.
Cost run(const std::vector<std::string>& argv, const std::string& stdoutPath = {});

// Drops the file from the page cache (a cold read), or reads it into it (warm).
void dropFromCache(const std::string& path);
void readIntoCache(const std::string& path);

} // namespace ChildRun
