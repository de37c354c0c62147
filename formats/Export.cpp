/*
 * Writes every row of a TableSource into a new file as spreadsheet CSV, plain CSV, an .xlsx
 * workbook or a PDF list. writeTable first makes the NewFile, which refuses or replaces an
 * existing file, and then hands it to the writer for options.form. Each writer writes to the
 * file's temporary path and calls commit only after all writing and checks have passed.
 * Progress.rows is asked after every kRowsPerReport rows and once at the end, and
 * progress.finishing is asked during the last step; a false answer raises a Stopped FormatError.
 * Any CopyError from NewFile is raised again as a Target FormatError.
 */
#include "formats/Export.h"

#include "copy/CopyError.h"
#include "copy/NewFile.h"
#include "formats/Csv.h"
#include "formats/FormatError.h"
#include "formats/PrintedRows.h"
#include "formats/TablePrint.h"
#include "formats/Workbook.h"
#include "store/Snapshot.h"

#include <QDateTime>
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace Export {
namespace {

// Compares the end of path with extension, ignoring letter case. Only the path's tail is lowered,
// so extension must be given in lower case. A path no longer than the extension never matches, so
// ".csv" on its own gives false.
bool endsWith(const std::string& path, std::string_view extension)
{
    if (path.size() <= extension.size())
        return false;
    std::string tail = path.substr(path.size() - extension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == extension;
}

// Turns NewFile's CopyError into a Target FormatError, so callers of writeTable only have to catch
// FormatError.
std::unique_ptr<NewFile> newFile(const std::string& path, bool replace)
{
    try {
        return std::make_unique<NewFile>(path, replace ? NewFile::Existing::Replace : NewFile::Existing::Refuse);
    } catch (const CopyError& e) {
        throw FormatError(FormatError::Kind::Target, e.what());
    }
}

void commit(NewFile& file)
{
    try {
        file.commit();
    } catch (const CopyError& e) {
        throw FormatError(FormatError::Kind::Target, e.what());
    }
}

// Every stop leaves through this throw, so the file is never committed.
[[noreturn]] void stopped(const std::string& path)
{
    throw FormatError(FormatError::Kind::Stopped, path + ": stopped; no file was written");
}

// Writes the header and every row of source with writer, telling progress.
long long writeRows(TableWriter& writer, TableSource& source, const Progress& progress, const std::string& path)
{
    writer.header(source.columns());
    const std::optional<long long> total = source.rowCount();
    std::vector<TableCell> cells;
    long long written = 0;
    // The same cells vector is reused for every row. Progress is reported at 4096, 8192 and so on,
    // and again after the last row. A table of exactly 8192 rows therefore reports 8192 twice.
    while (source.next(cells)) {
        writer.row(cells);
        ++written;
        if (written % kRowsPerReport == 0 && progress.rows && !progress.rows(written, total))
            stopped(path);
    }
    if (progress.rows && !progress.rows(written, total))
        stopped(path);
    return written;
}

long long writeCsv(NewFile& file, const std::string& path, const Options& options, TableSource& source,
                   const Progress& progress)
{
    // Binary mode keeps the CR LF that the CSV writer emits from being translated; trunc empties
    // anything already at the temporary path.
    std::ofstream out(file.temporary(), std::ios::binary | std::ios::trunc);
    if (!out)
        throw FormatError(FormatError::Kind::Target, path + ": cannot be written");
    Csv::Writer writer(out, path, options.form == Form::PlainCsv ? Csv::Form::Plain : Csv::Form::Spreadsheet,
                       options.separator);
    const long long written = writeRows(writer, source, progress, path);
    // finish must come before close so the rows still held in the writer's buffer reach the
    // stream. The check after close then catches a write that failed while flushing.
    writer.finish();
    out.close();
    if (!out)
        throw FormatError(FormatError::Kind::Target, path + ": cannot be written (is the disk full?)");
    commit(file);
    return written;
}

// What the building of a workbook holds while it runs, on a thread of its own.
struct Finishing {
    std::unique_ptr<NewFile> file;
    std::unique_ptr<WorkbookWriter> writer;
    std::exception_ptr failure;
};

long long writeWorkbook(std::unique_ptr<NewFile> file, const std::string& path, const Options& options,
                        TableSource& source, const Progress& progress)
{
    // The job is shared with the builder thread, so the writer and the NewFile stay alive even
    // after this function has thrown Stopped and returned.
    auto job = std::make_shared<Finishing>();
    job->writer = std::make_unique<WorkbookWriter>(
        file->temporary(), path, options.sheetRows > 0 ? options.sheetRows : WorkbookWriter::kSheetRows);
    job->file = std::move(file);
    const long long written = writeRows(*job->writer, source, progress, path);
    // With no finishing callback, the workbook is built on the caller's thread and cannot be
    // stopped.
    if (!progress.finishing) {
        job->writer->finish();
        commit(*job->file);
        return written;
    }
    // The thread holds the job too: when the caller stops waiting, the
    // thread still ends the library's call, and the job's temporary file is
    // removed as the job goes, when the call returns.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // An exception that escaped a thread's function would call std::terminate. It is stored in
    // failure instead and raised again on this thread after join.
    std::thread builder([job, done] {
        try {
            job->writer->finish();
        } catch (...) {
            job->failure = std::current_exception();
        }
        done->store(true);
    });
    // Asks progress.finishing about every 20 ms until the builder sets done, which happens after
    // any failure has been stored.
    while (!done->load()) {
        if (!progress.finishing()) {
            // The thread must be detached before throwing, because destroying a std::thread that
            // can still be joined calls std::terminate.
            builder.detach();
            stopped(path);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    builder.join();
    if (job->failure)
        std::rethrow_exception(job->failure);
    commit(*job->file);
    return written;
}

long long writePrintedList(NewFile& file, const std::string& path, const Options& options, TableSource& source,
                           const Progress& progress)
{
    // The PDF layout uses Qt fonts, so it is refused outright when no QGuiApplication exists.
    if (qGuiApp == nullptr)
        throw FormatError(FormatError::Kind::Target, path + ": a PDF needs the fonts of a GUI application");
    QStringList columns;
    for (const std::string& name : source.columns())
        columns << QString::fromStdString(name);
    Snapshot rows(columns, Snapshot::Packing::OnCaller);
    const std::optional<long long> total = source.rowCount();
    std::vector<TableCell> cells;
    long long read = 0;
    while (source.next(cells)) {
        for (const TableCell& cell : cells) {
            // A cell without text becomes a NULL. A cell marked as a number is stored as an
            // Integer, and every other cell as Text.
            if (!cell.text)
                rows.appendNull();
            else
                rows.append(cell.number ? Snapshot::Kind::Integer : Snapshot::Kind::Text, cell.text->data(),
                            cell.text->size());
        }
        ++read;
        if (read % kRowsPerReport == 0 && progress.rows && !progress.rows(read, total))
            stopped(path);
    }
    // The snapshot must be finished before SnapshotRows reads from it.
    rows.finish();
    if (progress.rows && !progress.rows(read, total))
        stopped(path);

    const SnapshotRows printed(rows, columns);
    TablePrint print(
        printed, {QString::fromStdString(options.title), QStringLiteral("All records"), QDateTime::currentDateTime()});
    // The pass and page numbers are ignored. With no finishing callback this always returns true,
    // so the layout then runs to its end.
    const TablePrint::Progress pages
        = [&progress](TablePrint::Pass, int, qint64) { return !progress.finishing || progress.finishing(); };
    if (print.writePdf(QString::fromStdString(file.temporary()), TablePrint::localPageSize(), QPageLayout::Portrait,
                       pages)
        == TablePrint::Written::Stopped)
        stopped(path);
    commit(file);
    return read;
}

} // namespace

// The plain flag only applies to .csv. With plain set, .xlsx and .pdf give nullopt, just as an
// unknown extension does.
std::optional<Form> formFor(const std::string& path, bool plain)
{
    if (endsWith(path, ".csv"))
        return plain ? Form::PlainCsv : Form::SpreadsheetCsv;
    if (endsWith(path, ".xlsx") && !plain)
        return Form::Workbook;
    if (endsWith(path, ".pdf") && !plain)
        return Form::PrintedList;
    return std::nullopt;
}

std::string knownExtensions()
{
    return ".csv, .xlsx or .pdf";
}

long long writeTable(const std::string& path, const Options& options, TableSource& source, const Progress& progress)
{
    // The file is made before any row is read, so an existing file that may not be replaced is
    // refused before the source is touched.
    std::unique_ptr<NewFile> file = newFile(path, options.replace);
    if (options.form == Form::Workbook)
        return writeWorkbook(std::move(file), path, options, source, progress);
    if (options.form == Form::PrintedList)
        return writePrintedList(*file, path, options, source, progress);
    return writeCsv(*file, path, options, source, progress);
}

} // namespace Export
