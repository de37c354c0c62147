/*
 * Exports the main table of one of the program's files or of a server database into a CSV file, a
 * workbook or a printed list, as the output file's name decides. exportBetween picks the form and
 * starts an offscreen GUI application when the printed list needs fonts. It opens the source's
 * main table through openSource and hands RecordRows to Export::writeTable, which pulls the rows
 * one by one; RecordRows turns each CopyRecord into TableCells. exportDatabase lets the errors
 * that carry their own message through and wraps the rest with the source's name.
 */
#include "makedb/ExportDatabase.h"

#include "copy/CopyError.h"
#include "copy/PostgresSource.h"
#include "copy/ServerDatabase.h"
#include "copy/SqliteSource.h"
#include "data/engine/FileKind.h"
#include "formats/Csv.h"
#include "formats/Export.h"
#include "formats/FormatError.h"
#include "makedb/ToolError.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <memory>

namespace MakeDb {
namespace {

// The main table of a copy's source, as the rows of an export.
class RecordRows : public TableSource {
public:
    // count is the number of rows the source expects, passed on unchanged; it may be empty.
    RecordRows(RecordSource& source, std::optional<long long> count)
        : source_(source)
        , count_(count)
    {
    }

    std::vector<std::string> columns() override { return {std::begin(kRecordColumns), std::end(kRecordColumns)}; }
    std::optional<long long> rowCount() override { return count_; }

    // Reads the next record from the source and returns false at its end. Integers and reals
    // become text flagged as numbers, text and blobs pass their bytes unflagged, and NULL gives an
    // empty cell.
    bool next(std::vector<TableCell>& cells) override
    {
        if (!source_.next(record_))
            return false;
        cells.resize(record_.size());
        for (size_t i = 0; i < record_.size(); ++i) {
            const CellValue& value = record_[i];
            switch (value.kind) {
            case CellValue::Kind::Null:
                cells[i] = {};
                break;
            case CellValue::Kind::Integer:
                numbers_[i] = std::to_string(value.integer);
                cells[i] = {numbers_[i], true};
                break;
            case CellValue::Kind::Real:
                // Seventeen significant digits give back the same double when read: 0.1 is written
                // as 0.10000000000000001.
                numbers_[i] = QByteArray::number(value.real, 'g', 17).toStdString();
                cells[i] = {numbers_[i], true};
                break;
            case CellValue::Kind::Text:
            case CellValue::Kind::Blob:
                cells[i] = {value.bytes, false};
                break;
            }
        }
        return true;
    }

private:
    RecordSource& source_;
    std::optional<long long> count_;
    CopyRecord record_;
    // Text of the numeric cells, one slot per column, held between calls; a record may therefore
    // have at most four cells.
    std::array<std::string, 4> numbers_;
};

std::unique_ptr<RecordSource> openSource(const std::string& source)
{
    if (ServerDatabase::isServer(source))
        return std::make_unique<PostgresSource>(source);
    const FileKind kind = FileKind::of(source);
    if (kind.kind() == FileKind::Kind::Missing)
        throw CopyError(CopyError::Kind::NotADatabase, source + " cannot be read");
    // Only SQLite files can be exported; a Jet file has to be copied into one first.
    if (kind.kind() != FileKind::Kind::Sqlite)
        throw CopyError(CopyError::Kind::NotADatabase,
                        source
                            + " is not one of the program's database files (copy an older Jet file with --copy first)");
    return std::make_unique<SqliteSource>(source);
}

void exportBetween(const Export& exportTable, std::ostream& out)
{
    const std::optional<::Export::Form> form = ::Export::formFor(exportTable.out, exportTable.plain);
    if (!form) {
        throw UsageError(exportTable.out + ": the file's name must end in "
                         + (exportTable.plain ? std::string(".csv for --plain") : ::Export::knownExtensions()));
    }
    // The printed list needs fonts, which only a GUI application has; the tool
    // has no window, so its platform is the offscreen one unless one is chosen.
    std::unique_ptr<QGuiApplication> application;
    // Qt keeps the argc and argv it is given for the application's whole life, hence the statics.
    // A platform already chosen in the environment is kept.
    if (*form == ::Export::Form::PrintedList && qGuiApp == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "kampelo-makedb";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    std::unique_ptr<RecordSource> source = openSource(exportTable.source);
    // The count the source expects on opening the table becomes the rows' count.
    const RecordSource::TableFacts facts = source->openTable(kCopiedTables[0]);
    RecordRows rows(*source, facts.expectedCount);
    ::Export::Options options;
    options.form = *form;
    options.replace = exportTable.replace;
    options.separator = Csv::spreadsheetSeparator(QLocale::system());
    // Only the file name, without its directory, becomes the title: "/data/shop.db" gives
    // "shop.db".
    options.title = ServerDatabase::isServer(exportTable.source)
        ? std::string("the server database")
        : QFileInfo(QString::fromStdString(exportTable.source)).fileName().toStdString();
    const long long written = ::Export::writeTable(exportTable.out, options, rows);
    (void)source->closeTable();
    out << exportTable.out << ": " << written << (written == 1 ? " record" : " records") << " written\n";
}

} // namespace

void exportDatabase(const Export& exportTable, std::ostream& out)
{
    // UsageError has to reach main as itself so that the usage and exit code 2 follow. CopyError
    // and FormatError already carry their own messages; anything else is prefixed with the source.
    try {
        exportBetween(exportTable, out);
    } catch (const CopyError&) {
        throw;
    } catch (const FormatError&) {
        throw;
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception& e) {
        throw ToolError(
            (ServerDatabase::isServer(exportTable.source) ? std::string("the server database") : exportTable.source)
            + ": " + e.what());
    }
}

} // namespace MakeDb
