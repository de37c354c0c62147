// A reader that stops before the end of a table is reported once, for what
// happened to it: stopped from outside (killed, as a user or a system short of
// memory does), it is said to have been stopped and the file is not called
// damaged; crashed, the file is.

#include "copy/CopyError.h"
#include "copy/jet/JetSource.h"
#include "tests/copy/jet/JetFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

// The processes this one started and that still run (or are not collected).
std::vector<pid_t> childProcesses()
{
    std::vector<pid_t> children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task) + QStringLiteral("/children"));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& pid : list.readAll().split(' ')) {
            if (!pid.trimmed().isEmpty())
                children.push_back(pid_t(pid.trimmed().toInt()));
        }
    }
    return children;
}

// Occurrences of part in text.
int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(JetSource, AReaderStoppedFromOutsideIsSaidToHaveStoppedOnceAndTheFileNotCalledDamaged)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("big.mdb")).toStdString();
    {
        // More than a pipe holds, so that the reader is still writing when it is stopped.
        JetFileWriter w(path);
        w.beginTable("Kampelorivandra_tab1", true);
        for (int i = 1; i <= 400; ++i)
            w.add({i, "keywords", std::string(5000, char('a' + i % 26)), "20240101_120000"});
        w.endTable(400);
        w.beginTable("Kampelorivandra_tab1_1", false);
        w.endTable(0);
        w.finish();
    }
    JetSource source(path, ReaderProcess::Limits{});
    source.openTable("Kampelorivandra_tab1");
    CopyRecord record;
    ASSERT_TRUE(source.next(record));
    const std::vector<pid_t> readers = childProcesses();
    ASSERT_EQ(readers.size(), size_t(1));
    ASSERT_EQ(::kill(readers.front(), SIGKILL), 0);
    try {
        while (source.next(record)) { }
        source.closeTable();
        FAIL() << "a stopped reader went unnoticed";
    } catch (const CopyError& e) {
        const std::string message = e.what();
        EXPECT_EQ(count(message, path), 1) << message;
        EXPECT_EQ(count(message, "damaged"), 0) << message;
        EXPECT_NE(message.find("the reader was stopped by signal 9"), std::string::npos) << message;
        EXPECT_EQ(e.kind(), CopyError::Kind::Limit);
    }
}

} // namespace
