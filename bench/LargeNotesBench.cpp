// What a user meets with very large notes: repainting the browser's grid while
// a record with a note of 1, 5 or 50 MB is in it; opening that record in the
// editor with Mutate until the editor is shown, and until the whole note is in
// the notes field; a double-click on a line of the note right after opening
// and on a line near its end; leaving the notes field right after opening and
// once the note is in, with quoted lines in the note; and the capture of the
// whole note that Update makes, right after opening and once the note is in;
// and where an assistive tool is told a character stands, the caret's and the
// note's last one, with the view at the note's start.
// The real windows run offscreen. Run: build/kampelo-largenotes-bench

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "copy/Schema.h"
#include "data/sqlite/SqliteHandles.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "program/Program.h"
#include "toolkit/DBGrid.h"
#include "toolkit/ModalShow.h"
#include "toolkit/NotesField.h"
#include "toolkit/ShellOpen.h"
#include "toolkit/SpeedButton.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace {

// A line of the note; every 1000th line is a quoted path, which leaving the
// notes field strips.
const std::string kLine = "Regel met een opmerking over het document en een pad G:\\Archief\\stuk.pdf\r\n";
const std::string kQuotedLine = "\"G:\\Archief\\map met spaties\\stuk.pdf\"\r\n";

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
        for (long i = 1; note.size() < size_t(megabytes) << 20; ++i) {
            note += i % 1000 == 0 ? kQuotedLine : kLine;
            ++lines_;
        }
        noteChars_ = qsizetype(note.size()) - lines_; // every CR LF shows as one line break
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
    // The characters the notes field holds once the whole note is in it.
    qsizetype noteChars() const { return noteChars_; }

private:
    QTemporaryDir dir_;
    long lines_ = 0;
    qsizetype noteChars_ = 0;
};

// The program on the folder's database, its browser shown, the record with
// the large note chosen, and the desktop's opener replaced by one that only
// counts what it is asked to open.
class RunningProgram {
public:
    explicit RunningProgram(const Folder& folder)
        : opener_(ShellOpen::setHandler([this](const ShellOpen::Request& r) {
            ++opened;
            lastOpened = r.file;
        }))
    {
        Program::createForms(folder.exePath());
        Kampelorivandra_tab1TableF1->show();
        QApplication::processEvents();
        Kampelorivandra_tab1TableF1->DBGrid1->selectRow(1);
    }
    ~RunningProgram()
    {
        Program::destroyForms();
        ShellOpen::setHandler(opener_);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    int opened = 0;
    QString lastOpened;

private:
    ShellOpen::Handler opener_;
};

TKampelorivandra_tab1RecordF1* editor()
{
    return Kampelorivandra_tab1RecordF1;
}

qsizetype charsInField()
{
    return editor()->RdtAantek->document()->characterCount() - 1;
}

// Runs the event loop until the whole note is in the notes field.
void waitForWholeNote(const Folder& folder)
{
    while (charsInField() < folder.noteChars())
        QApplication::processEvents();
}

// Each iteration opens the record with Mutate, runs prepare, the timed action
// and then check on the shown editor, and closes it with Cancel; only action
// is timed.
void timeInEditor(
    benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& action,
    const std::function<void()>& check = [] {})
{
    const ModalShow::Handler previous = ModalShow::setHandler([&](QDialog* dialog) {
        dialog->show();
        dialog->activateWindow();
        QApplication::processEvents();
        prepare();
        state.ResumeTiming();
        action();
        state.PauseTiming();
        check();
        editor()->BitBtnCancel->click();
        QApplication::processEvents();
        return int(QDialog::Rejected);
    });
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        QTest::mouseClick(Kampelorivandra_tab1TableF1->SpdBtnMuteren, Qt::LeftButton);
        state.ResumeTiming();
    }
    ModalShow::setHandler(previous);
}

void GridRepaint(benchmark::State& state)
{
    const Folder folder(state.range(0));
    const RunningProgram program(folder);
    DBGrid* grid = Kampelorivandra_tab1TableF1->DBGrid1;
    for ([[maybe_unused]] auto _ : state)
        grid->viewport()->repaint();
}

// Mutate on the record with the large note, until the editor is shown with
// the note's start in it; the editor is then closed with Cancel, which is not
// timed.
void OpenEditor(benchmark::State& state)
{
    const Folder folder(state.range(0));
    const RunningProgram program(folder);
    qsizetype shownChars = 0;
    const ModalShow::Handler previous = ModalShow::setHandler([&](QDialog* dialog) {
        dialog->show();
        QApplication::processEvents();
        shownChars = charsInField();
        state.PauseTiming();
        editor()->BitBtnCancel->click();
        QApplication::processEvents();
        state.ResumeTiming();
        return int(QDialog::Rejected);
    });
    for ([[maybe_unused]] auto _ : state)
        QTest::mouseClick(Kampelorivandra_tab1TableF1->SpdBtnMuteren, Qt::LeftButton);
    ModalShow::setHandler(previous);
    state.counters["shown_chars"] = double(shownChars);
    state.counters["note_chars"] = double(folder.noteChars());
}

// Mutate on the record with the large note, until the whole note is in the
// notes field.
void OpenEditorWholeNote(benchmark::State& state)
{
    const Folder folder(state.range(0));
    const RunningProgram program(folder);
    const ModalShow::Handler previous = ModalShow::setHandler([&](QDialog* dialog) {
        dialog->show();
        waitForWholeNote(folder);
        state.PauseTiming();
        editor()->BitBtnCancel->click();
        QApplication::processEvents();
        state.ResumeTiming();
        return int(QDialog::Rejected);
    });
    for ([[maybe_unused]] auto _ : state)
        QTest::mouseClick(Kampelorivandra_tab1TableF1->SpdBtnMuteren, Qt::LeftButton);
    ModalShow::setHandler(previous);
}

// A double-click on the second line of the note (range 1 = 0) as soon as the
// editor is shown, or (range 1 = 1) on the third line from the end once the
// whole note is in the field and the view has been scrolled there; until the
// opener is asked to open the line.
void DoubleClick(benchmark::State& state)
{
    const Folder folder(state.range(0));
    RunningProgram program(folder);
    const bool nearEnd = state.range(1) == 1;
    QPoint at;
    QString expected;
    const auto prepare = [&] {
        NotesField* notes = editor()->RdtAantek;
        if (nearEnd)
            waitForWholeNote(folder);
        QTextDocument* doc = notes->document();
        const QTextBlock block = nearEnd ? doc->findBlockByNumber(doc->blockCount() - 3) : doc->findBlockByNumber(1);
        expected = block.text();
        QTextCursor c(block);
        c.setPosition(block.position() + 5);
        notes->setTextCursor(c);
        notes->ensureCursorVisible();
        QApplication::processEvents();
        at = notes->cursorRect(c).center();
    };
    const auto action = [&] { QTest::mouseDClick(editor()->RdtAantek->viewport(), Qt::LeftButton, {}, at); };
    program.opened = 0;
    timeInEditor(state, prepare, action);
    if (program.opened != int(state.iterations()) || program.lastOpened != expected)
        state.SkipWithError("the double-click did not open the line under the pointer");
}

// Leaving the notes field for the stamp field as soon as the editor is shown
// (range 1 = 0), or once the whole note is in the field (range 1 = 1); the
// note holds a quoted path on every 1000th line, which the exit strips.
void LeaveNotes(benchmark::State& state)
{
    const Folder folder(state.range(0));
    const RunningProgram program(folder);
    const bool whole = state.range(1) == 1;
    bool stripped = true;
    const auto prepare = [&] {
        if (whole)
            waitForWholeNote(folder);
        editor()->RdtAantek->setFocus();
        QApplication::processEvents();
    };
    const auto action = [] { editor()->EdtStamp->setFocus(); };
    const auto check = [&] { stripped = stripped && !editor()->RdtAantek->text().contains(QStringLiteral("\"G:")); };
    timeInEditor(state, prepare, action, check);
    if (!stripped)
        state.SkipWithError("leaving the notes did not strip the quoted lines");
}

// The capture that Update makes of the editor's controls, the whole note
// included: right after the editor is shown (range 1 = 0), or once the whole
// note is in the field (range 1 = 1).
void CaptureOnUpdate(benchmark::State& state)
{
    const Folder folder(state.range(0));
    const RunningProgram program(folder);
    const bool whole = state.range(1) == 1;
    const auto prepare = [&] {
        if (whole)
            waitForWholeNote(folder);
    };
    const auto action = [] { editor()->VeldvulKaal(); };
    timeInEditor(state, prepare, action);
}

// Where a character stands, asked through the accessibility interface as a
// screen magnifier asks, once the whole note is in the field and the view is
// at its start: the character after the caret (range 1 = 0), the note's last
// character (range 1 = 1: every paragraph between the view and it is laid
// out first), and the last character asked a second time (range 1 = 2).
void CharacterPlace(benchmark::State& state)
{
    const Folder folder(state.range(0));
    const RunningProgram program(folder);
    QAccessibleTextInterface* text = nullptr;
    int position = 0;
    QRect rect;
    const auto prepare = [&] {
        waitForWholeNote(folder);
        text = QAccessible::queryAccessibleInterface(editor()->RdtAantek)->textInterface();
        position = state.range(1) == 0 ? text->cursorPosition() : text->characterCount() - 1;
        if (state.range(1) == 2)
            text->characterRect(position);
    };
    const auto action = [&] { rect = text->characterRect(position); };
    const auto check = [&] {
        if (state.range(1) != 0 && rect.top() <= editor()->RdtAantek->viewport()->mapToGlobal(QPoint(0, 0)).y())
            state.SkipWithError("the last character was placed above the view");
    };
    timeInEditor(state, prepare, action, check);
}

BENCHMARK(GridRepaint)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenEditor)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OpenEditorWholeNote)->Arg(1)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Each size of note, in two cases told apart by the second argument.
void bySizeAnd(benchmark::internal::Benchmark* b, const char* secondCase)
{
    b->ArgsProduct({{1, 5, 50}, {0, 1}})
        ->ArgNames({"MB", secondCase})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}

BENCHMARK(DoubleClick)->Apply([](benchmark::internal::Benchmark* b) { bySizeAnd(b, "near_end"); });
BENCHMARK(LeaveNotes)->Apply([](benchmark::internal::Benchmark* b) { bySizeAnd(b, "whole"); });
BENCHMARK(CaptureOnUpdate)->Apply([](benchmark::internal::Benchmark* b) { bySizeAnd(b, "whole"); });
BENCHMARK(CharacterPlace)
    ->ArgsProduct({{1, 5, 50}, {0, 1, 2}})
    ->ArgNames({"MB", "last"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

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
