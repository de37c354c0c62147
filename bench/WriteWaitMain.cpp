// Another copy's write while this copy loads the whole table, for
// scripts/write-wait-bench.sh, which runs the two roles below as two processes
// on the same database file and puts their times side by side.
//
//   kampelo-write-wait writer FOLDER STOPFILE
//   kampelo-write-wait load FOLDER WARM_RELOADS
//
// FOLDER holds Kampelorivandra.mdb, as the program's folder would.
//
// writer: another copy of the program that writes one record every 50 ms (an
// insert into the merge table, through the program's own connection, which
// waits up to 5 s for a lock) until STOPFILE exists, then deletes what it
// wrote. One line a write: start_ns=... wait_us=... ok=0|1.
//
// load: what the program does at start-up and after every write: the data
// module's grid query reloads the whole table through the record session and
// the event loop runs until every record is in. First once on fresh memory
// (cold), then WARM_RELOADS times again (warm), then the bare loop over the
// same statement (the floor). One line each:
// phase=cold|warm|bare start_ns=... end_ns=... ms=... rows=... rss_kib=...
// snapshot_kib=... faults=... cpu_ms=...
// Times are CLOCK_MONOTONIC, which both processes share.

#include "BareDb.h"
#include "ResidentMemory.h"

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "session/RecordSession.h"
#include "statements/FullTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Usage {
    long faults = 0;
    double cpuMs = 0;
};

Usage usageNow()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        std::perror("getrusage");
        std::exit(1);
    }
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {usage.ru_minflt + usage.ru_majflt, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

int writer(const QString& folder, const QString& stopFile)
{
    TKampelorivandraDatF1 module(QDir(folder).absoluteFilePath(QStringLiteral("Kampelorivandra")));
    module.DataModuleCreate();
    Query& write = *module.Qry2;
    const QStringList insert{QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 (Id, Steekweoorden) VALUES "
                                            "('write-wait', 'another copy')")};
    while (!QFileInfo::exists(stopFile)) {
        const long long start = nowNs();
        bool ok = true;
        try {
            write.executeStatement(insert);
        } catch (const EngineError& e) {
            ok = false;
            std::fprintf(stderr, "write failed: %s\n", e.message().toLocal8Bit().constData());
        }
        std::printf("start_ns=%lld wait_us=%lld ok=%d\n", start, (nowNs() - start) / 1000, ok ? 1 : 0);
        std::fflush(stdout);
        QThread::msleep(50);
    }
    write.executeStatement({QStringLiteral("DELETE FROM Kampelorivandra_tab1_1 WHERE Id = 'write-wait'")});
    return 0;
}

void report(const char* phase, long long start, long long end, int rows, size_t snapshotBytes, const Usage& before)
{
    const Usage after = usageNow();
    std::printf("phase=%s start_ns=%lld end_ns=%lld ms=%.1f rows=%d rss_kib=%ld snapshot_kib=%zu faults=%ld "
                "cpu_ms=%.1f\n",
                phase, start, end, double(end - start) / 1e6, rows, residentKib(), snapshotBytes / 1024,
                after.faults - before.faults, after.cpuMs - before.cpuMs);
    std::fflush(stdout);
}

int load(const QString& folder, int warmReloads)
{
    const QString exe = QDir(folder).absoluteFilePath(QStringLiteral("Kampelorivandra"));
    TKampelorivandraDatF1 module(exe);
    module.DataModuleCreate();
    Query& grid = *module.Qry1;
    RecordSession session(grid, *module.Qry2);
    session.describeFields();
    bool failed = false;
    QObject::connect(&grid, &Query::loadFailed, [&failed](const EngineError& error) {
        std::fprintf(stderr, "the read failed: %s\n", error.message().toLocal8Bit().constData());
        failed = true;
    });
    const auto reload = [&](const char* phase) {
        const Usage before = usageNow();
        const long long start = nowNs();
        session.showWholeTable();
        while (grid.loading() && !failed)
            QCoreApplication::processEvents();
        const long long end = nowNs();
        const Snapshot* rows = grid.shownRows();
        report(phase, start, end, rows != nullptr ? rows->rowCount() : 0, rows != nullptr ? rows->memoryBytes() : 0,
               before);
    };
    reload("cold");
    for (int i = 0; i < warmReloads && !failed; ++i)
        reload("warm");

    BareDb bare(QDir(folder).absoluteFilePath(QStringLiteral("Kampelorivandra.mdb")).toStdString(), true);
    // It waits for the writer's lock as the program does.
    if (sqlite3_busy_timeout(bare.handle(), 5000) != SQLITE_OK)
        return 1;
    const Usage before = usageNow();
    const long long start = nowNs();
    const size_t bytes = bare.readAll(Statements::kFullTable);
    report("bare", start, nowNs(), 0, bytes, before);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "writer") == 0)
        return writer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "load") == 0)
        return load(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr,
                 "usage: kampelo-write-wait writer FOLDER STOPFILE\n"
                 "       kampelo-write-wait load FOLDER WARM_RELOADS\n");
    return 2;
}
