// What a user meets in the browser on a large table, with the real windows
// offscreen, once every record is in: Page Down and End in the grid, each until
// the grid is painted again; Mutate on a record in the middle until the editor
// is shown; a search for a term and the search for nothing that shows every
// record again, each until the whole result is in and painted. Reports the
// process's resident memory once the table is in.
//
// Run: build/kampelo-grid-bench   (databases of 1M, 5M and 10M generated
// records are made on first use in bench-data/ beside the executable, as for
// kampelo-bench)

#include "BenchData.h"

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "program/Program.h"
#include "toolkit/DBGrid.h"
#include "toolkit/ModalShow.h"
#include "toolkit/SpeedButton.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The program on a generated database of records records, its browser shown
// and every record read into the grid; one at a time, kept from one benchmark
// to the next of the same size.
class RunningProgram {
public:
    explicit RunningProgram(long records)
        : records_(records)
    {
        const std::string db = BenchData::generated(records);
        if (!QFile::link(QString::fromStdString(std::filesystem::absolute(db).string()),
                         dir_.path() + QStringLiteral("/Kampelorivandra.mdb")))
            std::abort();
        Program::createForms(dir_.path() + QStringLiteral("/Kampelorivandra"));
        Kampelorivandra_tab1TableF1->showMaximized();
        QApplication::processEvents();
        grid().finishLoading();
        QApplication::processEvents();
        residentMiB_ = BenchData::residentMiB();
    }
    ~RunningProgram() { Program::destroyForms(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    static RunningProgram& on(long records)
    {
        if (!running_ || running_->records_ != records) {
            running_.reset();
            running_ = std::make_unique<RunningProgram>(records);
        }
        return *running_;
    }
    // Ends the program while the application still lives (a static would
    // end it after the application, with windows left to a gone toolkit).
    static void end() { running_.reset(); }
    static Query& grid() { return *KampelorivandraDatF1->Qry1; }
    double residentMiBOnceLoaded() const { return residentMiB_; }

private:
    static inline std::unique_ptr<RunningProgram> running_;
    long records_;
    QTemporaryDir dir_;
    double residentMiB_ = 0;
};

DBGrid* view()
{
    return Kampelorivandra_tab1TableF1->DBGrid1;
}

// Presses key in the grid and paints it.
void press(Qt::Key key)
{
    QTest::keyClick(view(), key);
    view()->viewport()->repaint();
}

void report(benchmark::State& state, const RunningProgram& program)
{
    state.counters["rows"] = double(RunningProgram::grid().recordCount());
    state.counters["rss_mib"] = program.residentMiBOnceLoaded();
}

void Grid_PageDown(benchmark::State& state)
{
    const RunningProgram& program = RunningProgram::on(state.range(0));
    view()->setFocus();
    press(Qt::Key_Home);
    for ([[maybe_unused]] auto _ : state)
        press(Qt::Key_PageDown);
    report(state, program);
}

void Grid_End(benchmark::State& state)
{
    const RunningProgram& program = RunningProgram::on(state.range(0));
    view()->setFocus();
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        press(Qt::Key_Home);
        state.ResumeTiming();
        press(Qt::Key_End);
    }
    report(state, program);
}

// Mutate on the record in the middle of the table until the editor is shown
// with it; Cancel, untimed.
void Editor_Open(benchmark::State& state)
{
    const RunningProgram& program = RunningProgram::on(state.range(0));
    view()->selectRow(RunningProgram::grid().recordCount() / 2);
    QString shownId;
    const ModalShow::Handler previous = ModalShow::setHandler([&](QDialog* dialog) {
        dialog->show();
        QApplication::processEvents();
        state.PauseTiming();
        shownId = Kampelorivandra_tab1RecordF1->EdtId->text();
        Kampelorivandra_tab1RecordF1->BitBtnCancel->click();
        QApplication::processEvents();
        state.ResumeTiming();
        return int(QDialog::Rejected);
    });
    for ([[maybe_unused]] auto _ : state)
        QTest::mouseClick(Kampelorivandra_tab1TableF1->SpdBtnMuteren, Qt::LeftButton);
    ModalShow::setHandler(previous);
    if (shownId != QString::number(RunningProgram::grid().recordCount() / 2 + 1))
        state.SkipWithError("the editor did not show the chosen record");
    report(state, program);
}

// The browser's search for text, until the whole result is in and painted.
void search(const QString& text)
{
    Kampelorivandra_tab1TableF1->EdtZoek->setText(text);
    QTest::mouseClick(Kampelorivandra_tab1TableF1->SpdBtnZoek, Qt::LeftButton);
    RunningProgram::grid().finishLoading();
    view()->viewport()->repaint();
}

// A search for a term that a few records hold; the table comes back
// (untimed) before the next.
void Search_Term(benchmark::State& state)
{
    const RunningProgram& program = RunningProgram::on(state.range(0));
    int found = 0;
    for ([[maybe_unused]] auto _ : state) {
        search(QStringLiteral("offerte 1234"));
        state.PauseTiming();
        found = RunningProgram::grid().recordCount();
        search(QString());
        state.ResumeTiming();
    }
    state.counters["found"] = double(found);
    report(state, program);
}

// The search for nothing after a search for a term (untimed): every record
// again.
void Search_Nothing(benchmark::State& state)
{
    const RunningProgram& program = RunningProgram::on(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        search(QStringLiteral("offerte 1234"));
        state.ResumeTiming();
        search(QString());
    }
    if (RunningProgram::grid().recordCount() != state.range(0))
        state.SkipWithError("the search for nothing did not show every record");
    report(state, program);
}

// The benchmarks of one size run one after another, so that the program
// starts once per size.
void registerAll()
{
    const struct {
        const char* name;
        void (*run)(benchmark::State&);
        int iterations;
    } benchmarks[] = {{"Grid_PageDown", Grid_PageDown, 50},
                      {"Grid_End", Grid_End, 10},
                      {"Editor_Open", Editor_Open, 10},
                      {"Search_Term", Search_Term, 3},
                      {"Search_Nothing", Search_Nothing, 3}};
    for (const long records : {1000000L, 5000000L, 10000000L})
        for (const auto& b : benchmarks)
            benchmark::RegisterBenchmark(b.name, b.run)
                ->Arg(records)
                ->Iterations(b.iterations)
                ->Repetitions(3)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchData::setFolder((std::filesystem::absolute(argv[0]).parent_path() / "bench-data").string());
    QApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    RunningProgram::end();
    benchmark::Shutdown();
    return 0;
}
