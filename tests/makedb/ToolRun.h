#pragma once

// Runs the database tool as a user would, for the tool's tests.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ToolTests {

// What one run of the tool gave: its exit code (-1 when it crashed or was
// still running after two minutes) and what it wrote to its two streams.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool built beside the tests with ARGUMENTS and waits for it to end.
inline ToolRun run(const QStringList& arguments)
{
    constexpr int kTimeLimitMs = 120000;
    QProcess p;
    p.start(QStringLiteral(KAMPELO_MAKEDB), arguments);
    ToolRun r;
    if (!p.waitForFinished(kTimeLimitMs))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace ToolTests
