/*
 * Makes the benchmarks' generated SQLite databases and keeps them in one folder, which setFolder
 * must set first. generated() fills a new file through the program's own table copier, and
 * withTerms() derives a second file from that one by adding words in other scripts. Either
 * function returns an existing file as it is, so records only change once the folder is emptied.
 * It also opens the program's Connection on a path and reads this process's resident memory from
 * /proc.
 */
#include "BenchData.h"

#include "copy/NewRecordSource.h"
#include "copy/SqliteSink.h"
#include "copy/TableCopier.h"
#include "data/Connection.h"
#include "data/engine/HistoryTable.h"
#include "data/sqlite/SqliteHandles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

// Empty until setFolder is called; with it empty, the paths below are relative to the working
// directory.
std::filesystem::path g_folder;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "kampelo-bench: %s\n", message.c_str());
    std::exit(1);
}

// Adds a word of another script to one record in 41, cycling through them.
void addForeignWords(const std::string& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const SqliteDb db(raw);
    if (rc != SQLITE_OK)
        fail(path + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
    // (Id / 41) % 7 picks the word: Id 0 gets the first, Id 41 the second, and Id 287 wraps back
    // to the first.
    static const char* const sql
        = "UPDATE Kampelorivandra_tab1 SET Steekweoorden = Steekweoorden || ' ' || "
          "CASE (Id / 41) % 7 WHEN 0 THEN 'Straße' WHEN 1 THEN 'Σοφία' WHEN 2 THEN 'Москва' "
          "WHEN 3 THEN '東京' WHEN 4 THEN '📎 bijlage' WHEN 5 THEN '273 \xE2\x84\xAA' ELSE 'Abſchrift' END "
          "WHERE Id % 41 = 0";
    char* err = nullptr;
    if (sqlite3_exec(db.get(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // sqlite3_exec's own message is used when it gives one; it is freed before the process
        // exits.
        const std::string message = err ? err : sqlite3_errmsg(db.get());
        sqlite3_free(err);
        fail(path + ": " + message);
    }
}

} // namespace

namespace BenchData {

void setFolder(const std::string& folder)
{
    g_folder = folder;
}

std::string generated(long records)
{
    const auto path = g_folder / ("bench-" + std::to_string(records) + ".mdb");
    // Only a missing file is made; an existing one is returned without a check.
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(g_folder);
        try {
            NewRecordSource source(false, records);
            SqliteSink sink(path.string(), HistoryTable::kInserted);
            TableCopier(source, sink, "the generated records").copyAll();
        } catch (const std::exception& e) {
            fail(std::string("could not create ") + path.string() + ": " + e.what());
        }
    }
    return path.string();
}

std::string withTerms(long records)
{
    const auto path = g_folder / ("bench-terms-" + std::to_string(records) + ".mdb");
    if (!std::filesystem::exists(path)) {
        // Built under a .partial name and renamed only when complete, so an interrupted run never
        // leaves a half-changed .mdb that the exists check would accept.
        const auto partial = g_folder / ("bench-terms-" + std::to_string(records) + ".partial");
        std::error_code ec;
        // Clears any leftover from an interrupted run, because copy_file fails on an existing
        // target; a missing file is no error.
        std::filesystem::remove(partial, ec);
        std::filesystem::copy_file(generated(records), partial, ec);
        if (ec)
            fail("could not copy to " + partial.string() + ": " + ec.message());
        addForeignWords(partial.string());
        std::filesystem::rename(partial, path, ec);
        if (ec)
            fail("could not rename " + partial.string() + ": " + ec.message());
    }
    return path.string();
}

std::unique_ptr<Connection> connect(const std::string& path)
{
    auto con = std::make_unique<Connection>();
    con->setConnectionString(QStringLiteral("Data Source=") + QString::fromStdString(path));
    con->setConnected(true);
    return con;
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    // The second field of statm is resident pages: 25600 pages of 4096 bytes give 100 MiB.
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace BenchData
