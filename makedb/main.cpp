// Creates a database for the program, in a file or on a server: the table
// Kampelorivandra_tab1 and the merge table Kampelorivandra_tab1_1, empty, with
// demo records, or with a given number of generated records for benchmarks and
// tests; copies both tables from an older Jet file, one of the program's files
// or a server into a new file or an empty server database; or writes the link
// file that sends the program to a server.
//
//   kampelo-makedb [--demo | --records N] FILE | SERVER
//   kampelo-makedb --copy [--time-limit SECONDS] SOURCE TARGET
//   kampelo-makedb --link CONNECTION FILE
//
// SERVER is a postgresql:// URI or a libpq connection string. An existing FILE
// or TARGET is never overwritten, nor a server database that holds the tables.

#include "copy/CopyError.h"
#include "copy/PostgresSink.h"
#include "copy/PostgresSource.h"
#include "copy/Schema.h"
#include "copy/ServerDatabase.h"
#include "copy/SqliteSink.h"
#include "copy/SqliteSource.h"
#include "copy/TableCopier.h"
#include "copy/jet/JetSource.h"
#include "data/ServerLink.h"
#include "data/engine/EngineError.h"
#include "data/engine/FileKind.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/sqlite/SqliteHandles.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Record {
    const char* keywords;
    const char* notes; // lines joined by CR LF, as the program stores them
    const char* stamp;
};

const Record kDemo[] = {
    {"offerte dakrenovatie Jansen",
     "Offerte verstuurd op 3 maart\r\nG:\\Kampelorivandra\\Offertes\\Jansen_dak_2024.docx\r\nBellen na de bouwvak",
     "20240305_101512"},
    {"factuur 2024-017 schilderwerk", "G:\\Kampelorivandra\\Facturen\\2024-017.pdf\r\nBetaald 12-04",
     "20240412_093001"},
    {"handleiding CV-ketel Remeha Tzerra",
     "https://www.remeha.nl/\r\n\"G:\\Kampelorivandra\\Handleidingen\\Tzerra Ace.pdf\"", "20231118_200145"},
    {"recept appeltaart oma",
     "250 g bloem, 150 g boter, 100 g suiker\r\nAppels: Elstar of Goudrenet\r\n45 minuten op 180 graden",
     "20221009_161020"},
    {"verzekering inboedel polis",
     "Polisnummer 88-1204-77\r\nG:\\Kampelorivandra\\Verzekering\\inboedel_polis.pdf\r\nVerloopt 1 januari",
     "20240102_084500"},
    {"tuin snoeien appelboom", "Wintersnoei in februari\r\nhttps://nl.wikipedia.org/wiki/Snoeien", "20240210_141233"},
    {"belastingaangifte 2023", "G:\\Kampelorivandra\\Belasting\\aangifte_2023.xlsx\r\nIngediend 28 maart",
     "20240328_222210"},
    {"auto APK Peugeot 208", "APK-keuring bij garage De Vries\r\nVolgende: juni 2025", "20240614_110000"},
    {"vakantie Bretagne camping",
     "https://www.camping-bretagne.fr/\r\nReservering 12 t/m 26 juli\r\nG:\\Kampelorivandra\\Vakantie\\route.gpx",
     "20240120_193022"},
    {"notulen vergadering VvE",
     "G:\\Kampelorivandra\\VvE\\notulen_2024-03.docx\r\nPunt 4: schilderwerk gevel\r\nVolgende vergadering in "
     "september",
     "20240321_201500"},
    {"huurcontract garagebox",
     "Contract met gemeente, 65 euro per maand\r\nG:\\Kampelorivandra\\Contracten\\garagebox.pdf", "20230901_120000"},
    {"boekenlijst leesclub", "De avonden - Gerard Reve\r\nMax Havelaar - Multatuli\r\nHet diner - Herman Koch",
     "20240205_210505"},
    {"wachtwoorden kluis instructie", "Zie de papieren map in de kast, niet digitaal bewaren", "20230714_075959"},
    {"fiets reparatie achterwiel", "Spaak vervangen bij Fietsplus\r\nKosten 35 euro", "20240503_170245"},
    {"energiecontract Vattenfall", "https://www.vattenfall.nl/\r\nVast tarief tot 2026", "20231201_090909"},
    {"sollicitatie brief Ruud",
     "G:\\Kampelorivandra\\Brieven\\sollicitatie_ruud.docx\r\n\"G:\\Kampelorivandra\\Brieven\\cv_ruud.pdf\"",
     "20240418_153030"},
    {"verjaardag Marieke cadeau", "Idee: kookboek Ottolenghi\r\nDatum 17 augustus", "20240801_101010"},
    {"hypotheek aflossing overzicht", "G:\\Kampelorivandra\\Hypotheek\\overzicht_2024.xlsx\r\nRente vast tot 2031",
     "20240115_111500"},
    {"zorgverzekering declaratie fysio", "Declaratie ingediend via app\r\nhttps://www.zorgverzekeraar.nl/declareren",
     "20240222_160000"},
    {"gemeente parkeervergunning", "Vergunning verlengd tot 31-12\r\nKenteken 12-ABC-3", "20231220_094500"},
    {"koor repetitie rooster", "Dinsdag 20:00 in De Kapel\r\nG:\\Kampelorivandra\\Koor\\rooster_najaar.pdf",
     "20240902_080000"},
    {"café 't Hoekje bonnetje", "Uitje met collega's, 4 personen\r\nBedrag 86,50", "20240607_233000"},
    {"Zürich reis Überlingen", "Hotel Löwen, Ölbergstraße 3\r\nhttps://www.sbb.ch/", "20240711_061500"},
    {"garantiebewijs wasmachine Miele", "Aankoop 2022, 5 jaar garantie\r\nG:\\Kampelorivandra\\Garantie\\miele_wm.pdf",
     "20220930_140000"},
    {"schoolreisje Emma toestemming", "Formulier getekend en ingeleverd", "20240419_073000"},
    {"tandarts afspraak controle", "Dinsdag 14 mei 09:15\r\nDr. Bakker", "20240430_120500"},
    {"pensioen overzicht ABP", "https://www.mijnpensioenoverzicht.nl/\r\nG:\\Kampelorivandra\\Pensioen\\upo_2024.pdf",
     "20240606_204000"},
    {"tuinhuis vergunning aanvraag", "Niet vergunningplichtig onder 2,5 meter\r\nhttps://www.omgevingsloket.nl/",
     "20230510_150000"},
    {"computer back-up schema", "Wekelijks op zondag naar de externe schijf\r\nG:\\Kampelorivandra\\",
     "20240107_100000"},
    {"vogelhuisje bouwtekening", "Vlieggat 32 mm voor koolmezen\r\nG:\\Kampelorivandra\\Hobby\\vogelhuisje.pdf",
     "20240303_111111"},
    {"contactpersoon loodgieter", "Henk de Boer 06-12345678\r\nSpoed: ook in het weekend", "20231105_183000"},
    {"abonnement krant opzeggen", "Opzegtermijn een maand\r\nBrief verstuurd 2 oktober", "20231002_091500"},
    {"marathon Rotterdam training", "Schema 16 weken\r\nhttps://www.nnmarathonrotterdam.org/", "20240101_070000"},
    {"dierenarts Bobbie vaccinatie", "Jaarlijkse enting, volgende in maart", "20240312_164500"},
    {"verbouwing keuken offertes",
     "G:\\Kampelorivandra\\Keuken\\offerte_a.pdf\r\nG:\\Kampelorivandra\\Keuken\\offerte_b.pdf\r\nKeuze voor 1 juni",
     "20240515_200000"},
    {"lening aan broer", "500 euro, terug voor kerst", "20240820_190000"},
    {"licentieteksten software",
     "/usr/share/common-licenses/GPL-3\r\n/usr/share/common-licenses/\r\nhttps://www.gnu.org/licenses/",
     "20241002_101500"},
};

bool exists(const char* path)
{
    struct stat st { };
    return stat(path, &st) == 0;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "kampelo-makedb: %s\n", message.c_str());
    std::exit(1);
}

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        fail(m);
    }
}

SqliteStatement prepareInsert(sqlite3* db)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) VALUES (?,?,?)", -1,
                           &raw, nullptr)
        != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    return SqliteStatement(raw);
}

void insert(sqlite3* db, sqlite3_stmt* stmt, const std::string& keywords, const std::string& notes,
            const std::string& stamp)
{
    sqlite3_bind_text(stmt, 1, keywords.data(), int(keywords.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, notes.data(), int(notes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, stamp.data(), int(stamp.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
    sqlite3_reset(stmt);
}

// Deterministic generated records: keywords from a small vocabulary, two or
// three note lines with a document path or a link, stamps spread over years.
// Hands each record's keywords, notes and stamp to deliver, in order.
void forEachGenerated(long count,
                      const std::function<void(const std::string&, const std::string&, const std::string&)>& deliver)
{
    static const char* const words[]
        = {"offerte",  "factuur", "handleiding", "contract", "notulen",   "polis",    "recept", "reis", "garantie",
           "afspraak", "brief",   "rapport",     "tekening", "overzicht", "aanvraag", "Müller", "café", "Överby"};
    const int nWords = int(sizeof(words) / sizeof(words[0]));
    unsigned long long state = 0x9E3779B97F4A7C15ull;
    auto rnd = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    char stamp[32];
    for (long i = 0; i < count; ++i) {
        std::string keywords = words[rnd() % nWords];
        keywords += ' ';
        keywords += words[rnd() % nWords];
        keywords += ' ';
        keywords += std::to_string(rnd() % 100000);
        std::string notes = "G:\\Kampelorivandra\\Archief\\";
        notes += words[rnd() % nWords];
        notes += '_' + std::to_string(i) + ".pdf\r\nhttps://example.org/doc/" + std::to_string(rnd() % 1000000);
        if (rnd() % 3 == 0)
            notes += "\r\nNagekeken en goedgekeurd";
        const unsigned long long r = rnd();
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d", int(2015 + r % 10), int(1 + (r >> 8) % 12),
                      int(1 + (r >> 16) % 28), int((r >> 24) % 24), int((r >> 32) % 60), int((r >> 40) % 60));
        deliver(keywords, notes, stamp);
    }
}

void insertGenerated(sqlite3* db, long count)
{
    SqliteStatement stmt = prepareInsert(db);
    forEachGenerated(count, [&](const std::string& keywords, const std::string& notes, const std::string& stamp) {
        insert(db, stmt.get(), keywords, notes, stamp);
    });
}

// Creates the tables in the server database that connection names, with the
// demo or generated records numbered from 1, and what the server side needs.
int createOnServer(const std::string& connection, bool demo, long records)
{
    try {
        PostgresSink sink(connection);
        sink.beginTable(kCopiedTables[0]);
        std::int64_t id = 0;
        const auto write = [&](const std::string& keywords, const std::string& notes, const std::string& stamp) {
            sink.write({CellValue::ofInteger(++id), CellValue::ofText(keywords), CellValue::ofText(notes),
                        CellValue::ofText(stamp)});
        };
        if (demo) {
            for (const Record& r : kDemo)
                write(r.keywords, r.notes, r.stamp);
        }
        if (records > 0)
            forEachGenerated(records, write);
        if (sink.endTable(id) != id)
            throw CopyError(CopyError::Kind::Target, "the server holds another number of records than were written");
        sink.beginTable(kCopiedTables[1]);
        sink.endTable(0);
        sink.commit();
        return 0;
    } catch (const CopyError& e) {
        std::fprintf(stderr, "kampelo-makedb: %s\n", e.what());
    }
    return 1;
}

// Writes the new link file file holding connection, once connection has passed
// the program's own checks of a link.
int writeLink(const std::string& connection, const std::string& file)
{
    if (exists(file.c_str()))
        fail(file + " exists already; it is left as it is");
    try {
        PostgresConnectionString::check(QString::fromStdString(connection), QString::fromStdString(file));
    } catch (const EngineError& e) {
        fail(e.message().toStdString());
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        fail(file + ": " + (db ? sqlite3_errmsg(db.get()) : "cannot create"));
    exec(db.get(), "BEGIN");
    exec(db.get(), (std::string("CREATE TABLE ") + ServerLink::kTable + " (ConnectionString TEXT)").c_str());
    sqlite3_stmt* rawInsert = nullptr;
    const std::string insertSql = std::string("INSERT INTO ") + ServerLink::kTable + " VALUES (?)";
    if (sqlite3_prepare_v2(db.get(), insertSql.c_str(), -1, &rawInsert, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db.get()));
    const SqliteStatement insertRow(rawInsert);
    if (sqlite3_bind_text(rawInsert, 1, connection.data(), int(connection.size()), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_step(rawInsert) != SQLITE_DONE)
        fail(sqlite3_errmsg(db.get()));
    exec(db.get(), "COMMIT");
    return 0;
}

const char kUsage[] = "usage: kampelo-makedb [--demo | --records N] FILE | SERVER\n"
                      "       kampelo-makedb --copy [--time-limit SECONDS] SOURCE TARGET\n"
                      "       kampelo-makedb --link CONNECTION FILE\n"
                      "       kampelo-makedb --help | --version\n"
                      "\n"
                      "  FILE                a new database file with the tables Kampelorivandra_tab1 and\n"
                      "                      Kampelorivandra_tab1_1, empty unless:\n"
                      "  SERVER              instead of FILE: a database on a PostgreSQL server, as a\n"
                      "                      postgresql:// URI or a libpq connection string\n"
                      "                      (\"host=db dbname=kampelo user=admin\"), made with the encoding UTF8,\n"
                      "                      LC_COLLATE C and LC_CTYPE C.UTF-8 (see the manual page); gets the\n"
                      "                      same tables, the program's LIKE operators (schema kampelo) and\n"
                      "                      the search's trigram indexes\n"
                      "  --demo              with a few dozen demo records\n"
                      "  --records N         with N generated records\n"
                      "  --copy SOURCE TARGET\n"
                      "                      copies both tables from SOURCE, a Jet file (.mdb, .accdb), one\n"
                      "                      of the program's database files or a SERVER, into the new file\n"
                      "                      or the SERVER database without the tables TARGET: every record\n"
                      "                      with its Id; the next Id continues after SOURCE's own. All or\n"
                      "                      nothing: on any failure no TARGET is left behind (a SERVER keeps\n"
                      "                      nothing of the copy).\n"
                      "  --link CONNECTION FILE\n"
                      "                      writes the new link file FILE: put it beside the program as\n"
                      "                      Kampelorivandra.mdb and the program uses the server database\n"
                      "                      that CONNECTION names. CONNECTION holds no password: each user's\n"
                      "                      ~/.pgpass does, or the server signs users in without one.\n"
                      "  --time-limit SECONDS\n"
                      "                      the longest the reader of a Jet file may go without delivering a\n"
                      "                      record before it is taken as hung (default 60)\n"
                      "\n"
                      "An existing FILE or TARGET is never overwritten, nor a SERVER database that holds\n"
                      "the program's tables.\n";

int usageError()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// Copies both tables from source into the new file target; prints one line a table.
int copy(const std::string& source, const std::string& target, int timeLimitSeconds)
{
    try {
        std::unique_ptr<RecordSource> from;
        std::string sourceName = source;
        if (ServerDatabase::isServer(source)) {
            auto server = std::make_unique<PostgresSource>(source);
            sourceName = server->name();
            from = std::move(server);
        }
        const FileKind kind = from ? FileKind() : FileKind::of(source);
        if (from) {
            // A server: no file to judge.
        } else if (kind.kind() == FileKind::Kind::Missing)
            throw CopyError(CopyError::Kind::NotADatabase, source + " cannot be read");
        if (kind.kind() == FileKind::Kind::Unknown)
            throw CopyError(CopyError::Kind::NotADatabase,
                            source
                                + " is neither a Jet database (.mdb, .accdb) nor one of the program's database files");
        else if (kind.isJet() && kind.encrypted())
            throw CopyError(CopyError::Kind::Encrypted,
                            source
                                + " is encrypted; remove the encryption in the program that made it, then copy again");
        const bool toServer = ServerDatabase::isServer(target);
        if (!toServer && exists(target.c_str()))
            throw CopyError(CopyError::Kind::Target, target + " exists already; it is left as it is");
        if (from) {
        } else if (kind.isJet()) {
            ReaderProcess::Limits limits;
            limits.silenceMs = timeLimitSeconds * 1000;
            from = std::make_unique<JetSource>(source, limits);
        } else {
            from = std::make_unique<SqliteSource>(source);
        }
        std::unique_ptr<RecordSink> to;
        if (toServer)
            to = std::make_unique<PostgresSink>(target);
        else
            to = std::make_unique<SqliteSink>(target);
        TableCopier copier(*from, *to, sourceName);
        for (const TableCopier::TableResult& r : copier.copyAll()) {
            std::printf("%s: %lld records copied", r.table.c_str(), static_cast<long long>(r.records));
            if (r.table == kCopiedTables[0])
                std::printf(", next Id %lld", static_cast<long long>(r.lastId + 1));
            std::printf("\n");
        }
        return 0;
    } catch (const CopyError& e) {
        std::fprintf(stderr, "kampelo-makedb: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kampelo-makedb: %s: %s\n",
                     ServerDatabase::isServer(source) ? "the server database" : source.c_str(), e.what());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    bool demo = false;
    bool copyMode = false;
    bool linkMode = false;
    long records = 0;
    long timeLimit = 60;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kampelo-makedb %s\n", KAMPELO_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--demo") == 0)
            demo = true;
        else if (std::strcmp(argv[i], "--copy") == 0)
            copyMode = true;
        else if (std::strcmp(argv[i], "--link") == 0)
            linkMode = true;
        else if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc)
            records = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--time-limit") == 0 && i + 1 < argc)
            timeLimit = std::strtol(argv[++i], nullptr, 10);
        else if (argv[i][0] == '-')
            fail(std::string("unknown option ") + argv[i]);
        else
            paths.push_back(argv[i]);
    }
    if (linkMode) {
        if (paths.size() != 2 || copyMode || demo || records != 0)
            return usageError();
        return writeLink(paths[0], paths[1]);
    }
    if (copyMode) {
        if (paths.size() != 2 || demo || records != 0 || timeLimit < 1 || timeLimit > 86400)
            return usageError();
        return copy(paths[0], paths[1], int(timeLimit));
    }
    if (paths.size() != 1 || records < 0)
        return usageError();
    const char* path = paths[0];
    if (ServerDatabase::isServer(path))
        return createOnServer(path, demo, records);
    if (exists(path))
        fail(std::string(path) + " exists already; it is left as it is");

    sqlite3* raw = nullptr;
    const int rc
        = sqlite3_open_v2(path, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        fail(db ? sqlite3_errmsg(db.get()) : "cannot open");
    exec(db.get(), "BEGIN");
    exec(db.get(), kKampelorivandraSchema);
    if (demo) {
        SqliteStatement stmt = prepareInsert(db.get());
        for (const Record& r : kDemo)
            insert(db.get(), stmt.get(), r.keywords, r.notes, r.stamp);
    }
    if (records > 0)
        insertGenerated(db.get(), records);
    exec(db.get(), "COMMIT");
    return 0;
}
