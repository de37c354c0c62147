/*
 * Runs a child program and times it from fork to exit, taking its CPU time, peak memory and page
 * faults from wait4. Separate calls move a file out of or into the page cache before a run. A run
 * that cannot start, fails to exec or exits non-zero reports ok as false with every figure zero.
 */
#include "ChildRun.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildRun {

Cost run(const std::vector<std::string>& argv, const std::string& stdoutPath)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child: output goes to the named file, truncated, or else to /dev/null.
        const int out = stdoutPath.empty() ? ::open("/dev/null", O_WRONLY)
                                           : ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    Cost cost;
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return cost;
    cost.ok = true;
    // Wall time includes fork and exec.
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // User 1 s 200000 µs plus system 0 s 300000 µs gives 1.5 s.
    cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.peakKiB = usage.ru_maxrss;
    cost.minorFaults = usage.ru_minflt;
    cost.majorFaults = usage.ru_majflt;
    return cost;
}

void dropFromCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    // Dirty pages are written first, because POSIX_FADV_DONTNEED cannot drop pages that are not
    // yet on disk.
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void readIntoCache(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    std::vector<char> buf(1 << 20);
    // Reads until a short read, at end of file or on an error; the data is thrown away.
    while (std::fread(buf.data(), 1, buf.size(), f) == buf.size()) { }
    std::fclose(f);
}

} // namespace ChildRun
