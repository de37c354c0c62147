// What a user meets with very large notes: repainting the browser's grid while
// a record with a note of 1, 5 or 50 MB is in it, and opening that record in
// the editor with Mutate until the editor is shown with the note in it. The
// real windows run offscreen. Run: build/kampelo-largenotes-bench

#include "app/DBGrid.h"
#include "app/ModalShow.h"
#include "app/RichEdit.h"
#include "app/SpeedButton.h"
#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/SqliteHandles.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "program/Program.h"
#include "tools/Schema.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <string>

namespace {

// A program folder with a database of three records, the middle one holding
// a note of megabytes MB made of many lines of words.
class Folder {
public:
    explicit Folder(long megabytes)
    {
        const QString file = dir_.path() + QStringLiteral("/Kampelorivandra.mdb");
        sqlite3* raw = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const SqliteDb db(raw);
        sqlite3_exec(db.get(), kKampelorivandraSchema, nullptr, nullptr, nullptr);
        std::string note;
        const std::string line = "Regel met een opmerking over het document en een pad G:\\Archief\\stuk.pdf\r\n";
        while (note.size() < size_t(megabytes) << 20)
            note += line;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db.get(), "INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) VALUES (?,?,?)",
                           -1, &s, nullptr);
        const SqliteStatement insert(s);
        for (int i = 0; i < 3; ++i) {
            const std::string text = i == 1 ? note : std::string("kort");
            sqlite3_bind_text(s, 1, "trefwoorden", -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 2, text.data(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, "20240101_000000", -1, SQLITE_STATIC);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
    }
    QString exePath() const { return dir_.path() + QStringLiteral("/Kampelorivandra"); }

private:
    QTemporaryDir dir_;
};

// The program on the folder's database, its browser shown.
class RunningProgram {
public:
    explicit RunningProgram(const Folder& folder)
    {
        Program::createForms(folder.exePath());
        Kampelorivandra_tab1TableF1->show();
        QApplication::processEvents();
    }
    ~RunningProgram() { Program::destroyForms(); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
};

void GridRepaint(benchmark::State& state)
{
    const Folder folder(state.range(0));
    const RunningProgram program(folder);
    DBGrid* grid = Kampelorivandra_tab1TableF1->DBGrid1;
    grid->selectRow(1);
    for (auto _ : state)
        grid->viewport()->repaint();
}

// Mutate on the record with the large note, until the editor is shown with it
// laid out; the editor is then closed with Cancel, which is not timed.
void OpenEditor(benchmark::State& state)
{
    const Folder folder(state.range(0));
    const RunningProgram program(folder);
    Kampelorivandra_tab1TableF1->DBGrid1->selectRow(1);
    qsizetype shownChars = 0;
    const ModalShow::Handler previous = ModalShow::setHandler([&](QDialog* dialog) {
        dialog->show();
        QApplication::processEvents();
        shownChars = Kampelorivandra_tab1RecordF1->RdtAantek->toPlainText().size();
        state.PauseTiming();
        Kampelorivandra_tab1RecordF1->BitBtnCancel->click();
        QApplication::processEvents();
        state.ResumeTiming();
        return int(QDialog::Rejected);
    });
    for (auto _ : state)
        QTest::mouseClick(Kampelorivandra_tab1TableF1->SpdBtnMuteren, Qt::LeftButton);
    ModalShow::setHandler(previous);
    state.counters["note_chars"] = double(shownChars);
}

BENCHMARK(GridRepaint)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenEditor)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
