// Start-up to first paint: does what the program's main() does (creates the four
// objects and shows the browser window maximized) and ends at the first paint of
// the grid's viewport with rows, printing the time since the process started and
// its peak resident memory.
//
//   kampelo-startup FOLDER [--since-ns NANOSECONDS] [--after-load]
//
// FOLDER holds Kampelorivandra.mdb, as the folder of the program would.
// --since-ns is the CLOCK_REALTIME in nanoseconds taken by the caller just before
// it started this process; without it the process start time that the system
// records (in clock ticks, 10 ms) is the start.
// --after-load goes on after the first paint until the grid query holds the
// whole result and the grid has been painted again, and then also prints the
// time to that moment, the resident memory then, the snapshot's own bytes, the
// page faults and the process's CPU time until then.
// Prints one line: startup_ms=... peak_rss_kib=... rows=... [paint_rss_kib=...
// loaded_ms=... rss_kib=... snapshot_kib=... faults=... cpu_ms=...]

#include "FirstPaintWatch.h"
#include "ResidentMemory.h"

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "program/Program.h"
#include "toolkit/Application.h"
#include "toolkit/DBGrid.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long long g_sinceNs = -1;
bool g_afterLoad = false;
int g_rows = 0;
double g_elapsedMs = 0;
long g_paintRssKib = 0; // at the first paint
// What --after-load measures once the whole result is in.
struct Loaded {
    double ms = 0;
    long rssKib = 0;
    size_t snapshotBytes = 0;
    long faults = 0;
    double cpuMs = 0;
};
Loaded g_loaded;

long long nowNs(clockid_t clock)
{
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0) {
        std::perror("clock_gettime");
        std::exit(1);
    }
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// Milliseconds since the process started, by the system's record of its start
// (field 22 of /proc/self/stat, clock ticks since boot).
double msSinceProcessStart()
{
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may hold blanks; the fields after it follow its ')'.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) { }
    if (field.empty()) {
        std::fprintf(stderr, "cannot read the process start time\n");
        std::exit(1);
    }
    const double startNs = std::stod(field) * 1e9 / double(sysconf(_SC_CLK_TCK));
    return (double(nowNs(CLOCK_BOOTTIME)) - startNs) / 1e6;
}

double msSinceStart()
{
    return g_sinceNs >= 0 ? double(nowNs(CLOCK_REALTIME) - g_sinceNs) / 1e6 : msSinceProcessStart();
}

rusage usageNow()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        std::perror("getrusage");
    return usage;
}

double ms(const timeval& t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// Once the grid query holds the whole result: paints the grid again and notes
// what --after-load reports.
void loaded()
{
    const Query& grid = *KampelorivandraDatF1->Qry1;
    Kampelorivandra_tab1TableF1->DBGrid1->viewport()->repaint();
    g_loaded.ms = msSinceStart();
    g_loaded.rssKib = residentKib();
    if (const Snapshot* rows = grid.shownRows())
        g_loaded.snapshotBytes = rows->memoryBytes();
    const rusage usage = usageNow();
    g_loaded.faults = usage.ru_minflt + usage.ru_majflt;
    g_loaded.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    g_rows = Kampelorivandra_tab1TableF1->DBGrid1->model()->rowCount();
    QApplication::quit();
}

void painted()
{
    g_elapsedMs = msSinceStart();
    g_paintRssKib = residentKib();
    g_rows = Kampelorivandra_tab1TableF1->DBGrid1->model()->rowCount();
    Query& grid = *KampelorivandraDatF1->Qry1;
    if (!g_afterLoad) {
        QApplication::quit();
    } else if (!grid.loading()) {
        loaded();
    } else {
        // The read in steps tells each step; the last one ends the read.
        QObject::connect(&grid, &Query::rowsAppended, &grid, [&grid] {
            if (!grid.loading())
                loaded();
        });
        QObject::connect(&grid, &Query::loadFailed, &grid, [](const EngineError& error) {
            std::fprintf(stderr, "the read failed: %s\n", error.message().toLocal8Bit().constData());
            QApplication::exit(1);
        });
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--since-ns") == 0 && i + 1 < argc)
            g_sinceNs = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--after-load") == 0)
            g_afterLoad = true;
        else
            folder = argv[i];
    }
    if (folder == nullptr) {
        std::fprintf(stderr, "usage: kampelo-startup FOLDER [--since-ns NANOSECONDS] [--after-load]\n");
        return 2;
    }
    int qtArgc = 1;
    Application app(qtArgc, argv);
    Program::createForms(QDir(QString::fromLocal8Bit(folder)).absoluteFilePath(QStringLiteral("Kampelorivandra")));
    new FirstPaintWatch(Kampelorivandra_tab1TableF1->DBGrid1, painted);
    Kampelorivandra_tab1TableF1->showMaximized();
    const int rc = app.exec();
    const rusage usage = usageNow();
    std::printf("startup_ms=%.1f peak_rss_kib=%ld rows=%d", g_elapsedMs, usage.ru_maxrss, g_rows);
    if (g_afterLoad)
        std::printf(" paint_rss_kib=%ld loaded_ms=%.1f rss_kib=%ld snapshot_kib=%zu faults=%ld cpu_ms=%.1f",
                    g_paintRssKib, g_loaded.ms, g_loaded.rssKib, g_loaded.snapshotBytes / 1024, g_loaded.faults,
                    g_loaded.cpuMs);
    std::printf("\n");
    std::fflush(stdout);
    Program::destroyForms();
    return rc == 0 && g_rows > 0 ? 0 : 1;
}
