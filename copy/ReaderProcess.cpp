/*
 * Runs a reading body in a forked child under limits and brings its results back through a pipe.
 * The constructor forks. The child, in childMain, sets its limits, sends its printing to a second
 * pipe and writes results to the first. The parent's read() polls both pipes, serves results
 * through a 64 KiB buffer and lets drainPrinted count what is printed. When results end early,
 * read() calls finish(), whose waitForEnd() collects the child and turns its status into words and
 * into stoppedFromOutside_. killChild() and the destructor end a child still running.
 */
#include "copy/ReaderProcess.h"

#include "copy/CopyError.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads that ask for at least this many bytes bypass buffer_ and land straight in the caller's
// memory.
constexpr std::size_t kChunk = std::size_t(64) * 1024;
// A child that tries to take more memory than this is stopped by the system.
constexpr rlim_t kChildMemory = rlim_t(8) << 30;
// A sanitizer reserves terabytes of address space for its shadow memory at
// start, so under one the limit would fail every read; the sanitizer then
// watches the reader's memory instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitsAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kLimitsAddressSpace = false;
#else
constexpr bool kLimitsAddressSpace = true;
#endif
#else
constexpr bool kLimitsAddressSpace = true;
#endif

// Leaves fd at -1, so a second call and the checks on resultFd_ and printFd_ see it closed.
void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Ends the child with _exit, which skips the exit handlers and destructors inherited from the
// parent; an exception out of body becomes code 1.
[[noreturn]] void childMain(const std::function<int(int)>& body, int resultFd, int printFd)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (kLimitsAddressSpace) {
        const rlimit memory{kChildMemory, kChildMemory};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    // Standard input comes from /dev/null so the reader cannot wait on a terminal; stdout and
    // stderr then go into the print pipe the parent caps.
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::close(devNull);
    }
    ::dup2(printFd, STDOUT_FILENO);
    ::dup2(printFd, STDERR_FILENO);
    ::close(printFd);
    int code = 1;
    try {
        code = body(resultFd);
    } catch (...) {
        code = 1;
    }
    ::close(resultFd);
    // _exit does not flush stdio buffers, so what the reader printed is pushed into the pipe here.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

} // namespace

ReaderProcess::ReaderProcess(const std::function<int(int)>& body, Limits limits)
    : limits_(limits)
{
    int results[2], printed[2];
    if (::pipe2(results, O_CLOEXEC) != 0)
        throw CopyError(CopyError::Kind::Limit, std::string("cannot start the reader: ") + std::strerror(errno));
    if (::pipe2(printed, O_CLOEXEC) != 0) {
        // errno is saved before close can change it.
        const int e = errno;
        ::close(results[0]);
        ::close(results[1]);
        throw CopyError(CopyError::Kind::Limit, std::string("cannot start the reader: ") + std::strerror(e));
    }
    // Flushing before fork keeps output buffered in the parent from being written a second time by
    // the child.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(results[0]);
        ::close(printed[0]);
        childMain(body, results[1], printed[1]);
    }
    // The parent closes its copies of the write ends, so its reads see end of file once the
    // child's copies are gone; fork's errno is kept first.
    const int e = errno;
    ::close(results[1]);
    ::close(printed[1]);
    resultFd_ = results[0];
    printFd_ = printed[0];
    if (pid_ < 0) {
        closeFd(resultFd_);
        closeFd(printFd_);
        throw CopyError(CopyError::Kind::Limit, std::string("cannot start the reader: ") + std::strerror(e));
    }
}

ReaderProcess::~ReaderProcess()
{
    killChild();
    closeFd(resultFd_);
    closeFd(printFd_);
}

void ReaderProcess::killChild()
{
    // After waiting, pid_ becomes -1 so the child is neither signalled nor collected twice.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) { }
        pid_ = -1;
    }
}

// Called after poll reported the pipe readable, so the first read does not block; it reads on
// while each read fills the whole sink and stops at a short read.
void ReaderProcess::drainPrinted()
{
    char sink[4096];
    for (;;) {
        const ssize_t n = ::read(printFd_, sink, sizeof sink);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file closes the pipe; another error leaves it for the next poll.
        if (n <= 0) {
            if (n == 0)
                closeFd(printFd_);
            return;
        }
        printed_ += std::size_t(n);
        // printed_ counts across all calls, so with the default cap of 64 KiB the byte that makes
        // 65537 in the child's life kills it.
        if (printed_ > limits_.printCap) {
            killChild();
            throw CopyError(CopyError::Kind::Limit,
                            "the reader printed more than " + std::to_string(limits_.printCap / 1024)
                                + " KiB of messages and was stopped");
        }
        if (std::size_t(n) < sizeof sink)
            return;
    }
}

bool ReaderProcess::read(char* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        if (bufferPos_ < buffer_.size()) {
            const std::size_t take = std::min(size - done, buffer_.size() - bufferPos_);
            std::memcpy(out + done, buffer_.data() + bufferPos_, take);
            bufferPos_ += take;
            done += take;
            continue;
        }
        if (resultFd_ < 0)
            break;
        pollfd fds[2] = {{resultFd_, POLLIN, 0}, {printFd_, POLLIN, 0}};
        // silenceMs bounds each wait, not the whole read; with the print pipe closed only results
        // are watched.
        const int rc = ::poll(fds, printFd_ >= 0 ? 2 : 1, limits_.silenceMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc == 0) {
            killChild();
            throw CopyError(CopyError::Kind::Limit,
                            "the reader gave no answer for " + std::to_string(limits_.silenceMs / 1000)
                                + " s and was stopped");
        }
        // Messages are drained even when results are ready too, so a child blocked writing them
        // can go on.
        if (printFd_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP)))
            drainPrinted();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // A large piece goes straight to its place; small ones through the buffer.
        const std::size_t want = size - done;
        ssize_t n = 0;
        // Example: wanting 100 bytes, up to 64 KiB go into buffer_ and the loop copies 100 from
        // there; wanting 1 MiB, the read goes to out directly and the loop continues after a short
        // one.
        if (want >= kChunk) {
            n = ::read(resultFd_, out + done, want);
            if (n > 0)
                done += std::size_t(n);
        } else {
            buffer_.resize(kChunk);
            n = ::read(resultFd_, buffer_.data(), kChunk);
            buffer_.resize(n > 0 ? std::size_t(n) : 0);
            bufferPos_ = 0;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            closeFd(resultFd_);
    }
    if (done == size)
        return true;
    // Nothing of this piece arrived: a clean end between pieces, not damage.
    if (done == 0)
        return false;
    // Example: 16 bytes wanted, 10 arrived and the child exited with code 0: finish() gives "" and
    // the error is Damaged with no cause.
    const std::string what = finish();
    throw CopyError(stoppedFromOutside_ ? CopyError::Kind::Limit : CopyError::Kind::Damaged,
                    "the reader's results end part way" + (what.empty() ? "" : ": it " + what));
}

std::string ReaderProcess::finish()
{
    if (pid_ <= 0)
        return outcome_;
    outcome_ = waitForEnd();
    return outcome_;
}

// Polls with WNOHANG so the print pipe can be drained between checks while one silence limit runs
// out.
std::string ReaderProcess::waitForEnd()
{
    // Drain what it still prints, so that it cannot block on a full pipe.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.silenceMs);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_)
            break;
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return "could not be followed";
        }
        if (std::chrono::steady_clock::now() > deadline) {
            killChild();
            return "did not end and was stopped";
        }
        if (printFd_ >= 0) {
            pollfd fd{printFd_, POLLIN, 0};
            if (::poll(&fd, 1, 20) > 0) {
                // When drainPrinted throws it has already killed and collected the child, so only
                // the reason is returned.
                try {
                    drainPrinted();
                } catch (const CopyError&) {
                    return "printed too much and was stopped";
                }
            }
        } else {
            ::usleep(2000);
        }
    }
    pid_ = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "ended with code " + std::to_string(WEXITSTATUS(status));
    if (!WIFSIGNALED(status))
        return "ended abnormally";
    const int number = WTERMSIG(status);
    const std::string which = std::to_string(number) + " (" + strsignal(number) + ")";
    // Signals that someone or something sends to end a process: a user, the
    // system short of memory, a processor time limit. A crash is the reader's own.
    for (int stopping : {SIGKILL, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGXCPU}) {
        // Only these signals set stoppedFromOutside_, which makes read() report Limit instead of
        // Damaged.
        if (number == stopping) {
            stoppedFromOutside_ = true;
            return "was stopped by signal " + which;
        }
    }
    return "crashed on signal " + which;
}
