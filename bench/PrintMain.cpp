// The printed list of a generated table as a PDF: how long it takes and how
// much memory it needs, for scripts/print-bench.sh. Run as
//   kampelo-print-bench RECORDS
// in a process of its own per size, so that the peak resident memory is that
// of one list. The table is read as the program reads the grid (one snapshot
// of every record), then written as a PDF on A4, the pages counted and then
// drawn one at a time. Prints one line of figures.

#include "BenchData.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "formats/PrintedRows.h"
#include "formats/TablePrint.h"
#include "statements/FullTable.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

struct Usage {
    long peakKib = 0;
    long minorFaults = 0;
};

Usage usage()
{
    rusage u{};
    if (getrusage(RUSAGE_SELF, &u) != 0)
        return {};
    return {u.ru_maxrss, u.ru_minflt};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kampelo-print-bench RECORDS\n");
        return 2;
    }
    const long records = std::stol(argv[1]);
    BenchData::setFolder((std::filesystem::absolute(argv[0]).parent_path() / "bench-data").string());
    const std::string database = BenchData::generated(records);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    const Usage atStart = usage();

    const std::unique_ptr<Connection> connection = BenchData::connect(database);
    Query query(*connection);
    QElapsedTimer timer;
    timer.start();
    query.reload({Statements::kFullTable}, Engine::Access::ReadOnly);
    const double readSeconds = timer.elapsed() / 1000.0;
    const Usage afterRead = usage();
    const double heldMiB = BenchData::residentMiB();

    const SnapshotRows rows(*query.snapshot(), SnapshotRows::tableColumns());
    TablePrint print(rows, {connection->databaseName(), QStringLiteral("All records"), QDateTime::currentDateTime()});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    int pages = 0;
    double countSeconds = 0;
    timer.restart();
    print.writePdf(pdf, QPageSize::A4, QPageLayout::Portrait, [&](TablePrint::Pass pass, int page, qint64) {
        if (pass == TablePrint::Pass::Counting) {
            pages = page;
            countSeconds = timer.elapsed() / 1000.0;
        }
        return true;
    });
    const double pdfSeconds = timer.elapsed() / 1000.0;
    const Usage atEnd = usage();

    std::printf("records %ld  pages %d  read %.2f s  count %.2f s  count+draw %.2f s  PDF %.1f MiB  "
                "resident after read %.1f MiB  peak %.1f MiB (at start %.1f, after read %.1f)  "
                "minor faults while writing %ld  rows held at once %d\n",
                records, pages, readSeconds, countSeconds, pdfSeconds, QFileInfo(pdf).size() / 1048576.0, heldMiB,
                atEnd.peakKib / 1024.0, atStart.peakKib / 1024.0, afterRead.peakKib / 1024.0,
                atEnd.minorFaults - afterRead.minorFaults, print.peakRowsHeld());
    return 0;
}
