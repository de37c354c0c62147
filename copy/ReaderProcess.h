#pragma once

#include <cstddef>
#include <functional>
#include <string>

// A child process that does the reading of a file that may be damaged, so that a
// crash, an endless loop or a flood of messages in the reading library cannot
// take the tool with it. The child writes its results to a pipe; whatever it
// prints goes to a second pipe that the parent drains and caps. The parent waits
// for each piece of the results at most a given time. Destroyed, the object kills
// a child still running and collects it.
class ReaderProcess {
public:
    // The limits a reader works under.
    struct Limits {
        int silenceMs = 60000;                         // the longest wait for the child's next bytes
        std::size_t printCap = std::size_t(64) * 1024; // the most it may print to stdout and stderr
    };

    // Starts body in a child process; body gets the file descriptor to write results
    // to and returns the child's exit code. Raises CopyError (Limit) when no process
    // can be started.
    ReaderProcess(const std::function<int(int resultFd)>& body, Limits limits);
    ~ReaderProcess();

    ReaderProcess(const ReaderProcess&) = delete;
    ReaderProcess& operator=(const ReaderProcess&) = delete;

    // Reads exactly size bytes of results into buffer. Returns false when the child
    // closed its results before the first of them. Raises CopyError: Limit when the
    // child is silent too long or prints too much (it is killed then) or was stopped
    // from outside part way through, Damaged when the results end part way for any
    // other reason; the message says what became of the child.
    bool read(char* buffer, std::size_t size);

    // Waits for the child to end (at most the silence limit); returns "" when it exited
    // with code 0, else what became of it, such as "crashed on signal 11 (Segmentation
    // fault)" or "was stopped by signal 9 (Killed)". Once it has ended, returns the
    // same again. Raises nothing.
    std::string finish();
    // Whether finish() found the child ended by a signal that stops a process from
    // outside (a user, the system short of memory, a time limit), not by a crash.
    bool stoppedFromOutside() const { return stoppedFromOutside_; }

private:
    // Collects the child, returns what became of it (as finish()).
    std::string waitForEnd();
    void drainPrinted();
    void killChild();

    Limits limits_;
    int pid_ = -1;
    int resultFd_ = -1;
    int printFd_ = -1;
    std::size_t printed_ = 0;
    std::string buffer_;
    std::size_t bufferPos_ = 0;
    std::string outcome_;
    bool stoppedFromOutside_ = false;
};
