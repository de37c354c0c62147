// The child process that reads a possibly damaged file: a crash, a hang and a
// flood of messages each end in a CopyError, never in the caller.

#include "copy/ReaderProcess.h"
#include "copy/CopyError.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

ReaderProcess::Limits shortLimits()
{
    ReaderProcess::Limits l;
    l.silenceMs = 500;
    l.printCap = 4096;
    return l;
}

TEST(ReaderProcess, DeliversWhatTheChildWrites)
{
    ReaderProcess p([](int fd) { return ::write(fd, "hello", 5) == 5 ? 0 : 1; }, shortLimits());
    char buf[5];
    ASSERT_TRUE(p.read(buf, 5));
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_FALSE(p.read(buf, 1));
    EXPECT_EQ(p.finish(), "");
}

// The reader's memory is limited, but not so that it cannot take what a large
// record needs; under a sanitizer, which reserves terabytes of address space
// for itself, the limit is left off, or no reader could take any.
TEST(ReaderProcess, AChildMayTakeTheMemoryALargeRecordNeeds)
{
    ReaderProcess p(
        [](int fd) {
            const std::vector<char> record(64 << 20, 'x');
            return ::write(fd, record.data() + record.size() - 1, 1) == 1 ? 0 : 1;
        },
        ReaderProcess::Limits{});
    char c = 0;
    ASSERT_TRUE(p.read(&c, 1));
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(p.finish(), "");
}

TEST(ReaderProcess, ACrashIsReportedWithItsSignal)
{
    // AddressSanitizer's build catches SIGSEGV to print its own report and
    // then exits with a code; the child dies of the signal in every build.
    ReaderProcess p(
        [](int) {
            if (std::signal(SIGSEGV, SIG_DFL) == SIG_ERR)
                return 1;
            return std::raise(SIGSEGV);
        },
        shortLimits());
    char buf[1];
    EXPECT_FALSE(p.read(buf, 1));
    EXPECT_NE(p.finish().find("signal 11"), std::string::npos);
}

TEST(ReaderProcess, ACrashPartWayThroughAPieceIsDamage)
{
    ReaderProcess p(
        [](int fd) {
            if (::write(fd, "abc", 3) != 3)
                return 1;
            return std::raise(SIGABRT);
        },
        shortLimits());
    char buf[8];
    try {
        p.read(buf, 8);
        FAIL() << "no error";
    } catch (const CopyError& e) {
        EXPECT_EQ(e.kind(), CopyError::Kind::Damaged);
        EXPECT_NE(std::string(e.what()).find("signal 6"), std::string::npos) << e.what();
    }
}

TEST(ReaderProcess, ASilentChildIsStoppedAfterTheLimit)
{
    ReaderProcess p(
        [](int) {
            for (;;)
                ::pause();
            return 0;
        },
        shortLimits());
    char buf[1];
    try {
        p.read(buf, 1);
        FAIL() << "no error";
    } catch (const CopyError& e) {
        EXPECT_EQ(e.kind(), CopyError::Kind::Limit);
    }
}

TEST(ReaderProcess, AChildThatPrintsTooMuchIsStopped)
{
    ReaderProcess p(
        [](int) {
            for (;;)
                std::fputs("warning: something in the file looks odd\n", stderr);
            return 0;
        },
        shortLimits());
    char buf[1];
    try {
        p.read(buf, 1);
        FAIL() << "no error";
    } catch (const CopyError& e) {
        EXPECT_EQ(e.kind(), CopyError::Kind::Limit);
        EXPECT_NE(std::string(e.what()).find("printed more than"), std::string::npos) << e.what();
    }
}

} // namespace
