// Start-up to first paint: does what the program's main() does (creates the four
// objects and shows the browser window maximized) and ends at the first paint of
// the grid's viewport with rows, printing the time since the process started and
// its peak resident memory.
//
//   kampelo-startup FOLDER [--since-ns NANOSECONDS]
//
// FOLDER holds Kampelorivandra.mdb, as the folder of the program would.
// --since-ns is the CLOCK_REALTIME in nanoseconds taken by the caller just before
// it started this process; without it the process start time that the system
// records (in clock ticks, 10 ms) is the start.
// Prints one line: startup_ms=... peak_rss_kib=... rows=...

#include "FirstPaintWatch.h"

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/KampelorivandraDatU1.h"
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
int g_rows = 0;
double g_elapsedMs = 0;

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

void painted()
{
    g_elapsedMs = g_sinceNs >= 0 ? double(nowNs(CLOCK_REALTIME) - g_sinceNs) / 1e6 : msSinceProcessStart();
    g_rows = Kampelorivandra_tab1TableF1->DBGrid1->model()->rowCount();
    QApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    const char* folder = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--since-ns") == 0 && i + 1 < argc)
            g_sinceNs = std::atoll(argv[++i]);
        else
            folder = argv[i];
    }
    if (folder == nullptr) {
        std::fprintf(stderr, "usage: kampelo-startup FOLDER [--since-ns NANOSECONDS]\n");
        return 2;
    }
    int qtArgc = 1;
    Application app(qtArgc, argv);
    Program::createForms(QDir(QString::fromLocal8Bit(folder)).absoluteFilePath(QStringLiteral("Kampelorivandra")));
    new FirstPaintWatch(Kampelorivandra_tab1TableF1->DBGrid1, painted);
    Kampelorivandra_tab1TableF1->showMaximized();
    const int rc = app.exec();
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        std::perror("getrusage");
    std::printf("startup_ms=%.1f peak_rss_kib=%ld rows=%d\n", g_elapsedMs, usage.ru_maxrss, g_rows);
    std::fflush(stdout);
    Program::destroyForms();
    return rc == 0 && g_rows > 0 ? 0 : 1;
}
