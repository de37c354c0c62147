/*
 * Copies a database's tables from a server, a sheet (.csv, .xlsx), a Jet file or one of the
 * program's files into a new file or a server database, then prints a line for each table.
 * copyDatabase wraps copyBetween, which picks the RecordSource by the source's form (fileSource
 * runs the checks for files) and the RecordSink by the target's form. TableCopier then moves every
 * table from one to the other, and copyBetween turns its results into the printed lines.
 */
#include "makedb/CopyDatabase.h"

#include "copy/CopyError.h"
#include "copy/PostgresSink.h"
#include "copy/PostgresSource.h"
#include "copy/ServerDatabase.h"
#include "copy/SqliteSink.h"
#include "copy/SqliteSource.h"
#include "copy/TableCopier.h"
#include "copy/jet/JetSource.h"
#include "data/engine/FileKind.h"
#include "data/engine/HistoryTable.h"
#include "formats/SheetSource.h"
#include "makedb/ToolError.h"

#include <memory>
#include <optional>
#include <sys/stat.h>

namespace MakeDb {
namespace {

// Any failure of stat counts as absence, so a path that cannot be looked at is taken as free.
bool exists(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0;
}

// The source file at path: a sheet by its extension (.csv, .xlsx), else
// judged by its first bytes; target must not exist
// (checked once the source is known to be fit, so that a wrong source is the
// message a user meets first).
std::unique_ptr<RecordSource> fileSource(const std::string& path, const std::string& target, int timeLimitSeconds)
{
    const FileKind kind = FileKind::of(path);
    if (kind.kind() == FileKind::Kind::Missing)
        throw CopyError(CopyError::Kind::NotADatabase, path + " cannot be read");
    ReaderProcess::Limits limits;
    // The reader's limit is in milliseconds and the option is in seconds: 30 becomes 30000.
    limits.silenceMs = timeLimitSeconds * 1000;
    if (const std::optional<SheetSource::Form> form = SheetSource::formOf(path)) {
        // A server target is no file, so it is never checked for existence; the same check further
        // down covers the database kinds, after their own checks.
        if (!ServerDatabase::isServer(target) && exists(target))
            throw CopyError(CopyError::Kind::Target, target + " exists already; it is left as it is");
        return std::make_unique<SheetSource>(path, *form, limits);
    }
    if (kind.kind() == FileKind::Kind::Unknown)
        throw CopyError(CopyError::Kind::NotADatabase,
                        path + " is neither a Jet database (.mdb, .accdb) nor one of the program's database files");
    if (kind.isJet() && kind.encrypted())
        throw CopyError(CopyError::Kind::Encrypted,
                        path + " is encrypted; remove the encryption in the program that made it, then copy again");
    if (!ServerDatabase::isServer(target) && exists(target))
        throw CopyError(CopyError::Kind::Target, target + " exists already; it is left as it is");
    if (kind.isJet())
        return std::make_unique<JetSource>(path, limits);
    return std::make_unique<SqliteSource>(path);
}

void copyBetween(const Copy& copy, std::ostream& out)
{
    std::unique_ptr<RecordSource> from;
    // The copier names the source by sourceName: the path for a file, the name PostgresSource
    // reports for a server.
    std::string sourceName = copy.source;
    if (ServerDatabase::isServer(copy.source)) {
        auto server = std::make_unique<PostgresSource>(copy.source);
        sourceName = server->name();
        from = std::move(server);
    } else {
        from = fileSource(copy.source, copy.target, copy.timeLimitSeconds);
    }
    std::unique_ptr<RecordSink> to;
    if (ServerDatabase::isServer(copy.target))
        to = std::make_unique<PostgresSink>(copy.target, HistoryTable::kAsFound);
    else
        to = std::make_unique<SqliteSink>(copy.target, HistoryTable::kAsFound);
    TableCopier copier(*from, *to, sourceName);
    for (const TableCopier::TableResult& r : copier.copyAll()) {
        // The history table is counted in versions, every other table in records.
        out << r.table << ": " << r.records << (r.table == TableCopier::kHistoryTable ? " versions" : " records")
            << " copied";
        // Only the first copied table reports the next free Id: a last Id of 41 prints "next Id
        // 42".
        if (r.table == kCopiedTables[0])
            out << ", next Id " << r.lastId + 1;
        out << '\n';
    }
}

} // namespace

void copyDatabase(const Copy& copy, std::ostream& out)
{
    // A CopyError passes through unchanged; any other exception becomes a ToolError naming the
    // source, and a server source only as "the server database", so its connection string is not
    // printed.
    try {
        copyBetween(copy, out);
    } catch (const CopyError&) {
        throw;
    } catch (const std::exception& e) {
        // Anything else went wrong while reading or writing: say which source.
        throw ToolError((ServerDatabase::isServer(copy.source) ? std::string("the server database") : copy.source)
                        + ": " + e.what());
    }
}

} // namespace MakeDb
