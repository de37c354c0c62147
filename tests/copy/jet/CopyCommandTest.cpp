// kampelo-makedb --copy through the real binary: generated Jet files of the
// program's shape and SQLite files with hostile values arrive byte for byte with
// their Ids and the next Id; damaged, encrypted, foreign and incomplete sources get
// one clear message, no crash, no hang and no target.

#include "data/sqlite/SqliteHandles.h"
#include "tests/copy/jet/JetFileWriter.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>
#include <random>

namespace {

// Outcome of one run. When the time bound passes, runTool returns right after the kill. In that
// case crashed stays false, exitCode stays -1, and out and err stay empty.
struct ToolRun {
    bool finished = false; // false: still running after the time bound (killed then)
    bool crashed = false;
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the tool; a run that is not over in timeoutMs is killed and reported as such.
ToolRun runTool(const QStringList& arguments, int timeoutMs = 120000)
{
    ToolRun r;
    QProcess p;
    // The binary's path comes from the KAMPELO_MAKEDB macro. The arguments go to the process as
    // they are, with no shell, so paths need no quoting.
    p.start(QStringLiteral(KAMPELO_MAKEDB), arguments);
    r.finished = p.waitForFinished(timeoutMs);
    // On timeout the process is killed and given up to 5000 ms to end. Its output is never read,
    // so callers must check finished before any other field.
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // A crash shows only in the exit status. Both streams are read after the process has ended, so
    // they hold everything the tool wrote.
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The stored form of a cell: its storage class and its bytes, exactly.
struct Stored {
    // The storage class as sqlite3_column_type reports it. bytes holds decimal text for integers
    // and the raw bytes for the other non-null classes; it stays empty for NULL.
    int type = SQLITE_NULL;
    std::string bytes;
    // Both parts must match, so an integer 5 and the text "5" are unequal even though their bytes
    // agree.
    bool operator==(const Stored& o) const { return type == o.type && bytes == o.bytes; }
};
using StoredRow = std::vector<Stored>;

// gtest prints cells through this on failure. Only the first 40 bytes are shown, then the length,
// so a 210000-byte memo prints 40 bytes, "...]" and "(210000 bytes)".
void PrintTo(const Stored& s, std::ostream* os)
{
    *os << "type " << s.type << " [" << s.bytes.substr(0, 40) << (s.bytes.size() > 40 ? "...]" : "]") << " ("
        << s.bytes.size() << " bytes)";
}

using Db = SqliteDb;
using Stmt = SqliteStatement;

// Opens read-only unless flags say otherwise. The handle goes into Db before rc is checked, so
// even a failed open hands it over. EXPECT records the failure and lets the caller carry on.
Db openDb(const QString& file, int flags = SQLITE_OPEN_READONLY)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &raw, flags, nullptr);
    Db db(raw);
    EXPECT_EQ(rc, SQLITE_OK) << file.toStdString();
    return db;
}

// On a prepare error the statement pointer comes back null and the failure is recorded. storedRows
// tests the statement before stepping it.
Stmt prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* raw = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    return Stmt(raw);
}

// Every row of a table as stored, in rowid order.
std::vector<StoredRow> storedRows(const QString& file, const char* table)
{
    Db db = openDb(file);
    // Only these four columns are read, in this order, and they are compared as they are stored.
    Stmt s
        = prepare(db.get(), std::string("SELECT Id, Steekweoorden, Aantek, Stamp FROM ") + table + " ORDER BY rowid");
    std::vector<StoredRow> rows;
    while (s && sqlite3_step(s.get()) == SQLITE_ROW) {
        StoredRow row;
        for (int c = 0; c < 4; ++c) {
            Stored v;
            v.type = sqlite3_column_type(s.get(), c);
            // Integers are kept as decimal text, so every class compares and prints as a string of
            // bytes.
            if (v.type == SQLITE_INTEGER)
                v.bytes = std::to_string(sqlite3_column_int64(s.get(), c));
            else if (v.type != SQLITE_NULL) {
                // An empty value can yield a null pointer. Using "" instead keeps assign valid
                // with length 0, and empty stays distinct from NULL through the type.
                const void* p = sqlite3_column_blob(s.get(), c);
                v.bytes.assign(static_cast<const char*>(p ? p : ""), size_t(sqlite3_column_bytes(s.get(), c)));
            }
            row.push_back(v);
        }
        rows.push_back(row);
    }
    return rows;
}

// The Id that the next insert without one receives.
std::int64_t nextId(const QString& file)
{
    // Inserts a real row with Steekweoorden 'next' into the file and returns the Id that row
    // received. This changes the file, so each test calls it last.
    Db db = openDb(file, SQLITE_OPEN_READWRITE);
    Stmt s = prepare(db.get(), "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('next') RETURNING Id");
    EXPECT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
    const std::int64_t id = sqlite3_column_int64(s.get(), 0);
    s.reset();
    return id;
}

// Appends whole units until the length reaches bytes, so the result can overshoot. For example,
// "verplaatst " (11 bytes) to 6000 takes 546 units, giving 6006 bytes.
std::string repeated(const std::string& unit, size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += unit;
    return s;
}

using K = JetTestRecord::Kind;

// Nine main-table records, seven of them live. They cover CRLF with backslashes, an empty text
// beside a null memo, Latin and CJK letters, astral emoji, quotes, bare CRs and a null stamp. Ids
// 6 and 12 carry memos of 6006 and 210000 bytes, both longer than one memo link. Ids 7 and 13 are
// deleted and must not arrive.
std::vector<JetTestRecord> mainRecords()
{
    return {
        {1, "offerte dakrenovatie Jansen", "Offerte verstuurd\r\nG:\\Kampelorivandra\\Offertes\\dak.docx",
         "20240305_101512"},
        {2, std::string(), std::nullopt, std::string()},
        {5, "café Überlingen", "Hotel Löwen, Ölbergstraße 3", "20240711_061500"},
        {6, "moved by an update", repeated("verplaatst ", 6000), "20240101_000000", K::Moved},
        {7, "deleted", "weg", "20240101_000000", K::Deleted},
        {9, "Ārne Œuvre 漢字", "ŒŒ", "20231118_200145"},
        {12, "emoji 😀 en 👍🏽", repeated("memo met emoji 🎉, ", 210000), "20240820_190000"},
        {13, "deleted after a move", "ook weg", "20240101_000000", K::DeletedMoved},
        {100, "quote ' and \" and ;--", "a\rb\rc", std::nullopt},
    };
}

// Records of the table without auto-number: a missing Id, Id 5 twice (first with null, then with
// empty memo and stamp), and a negative Id. All must arrive unchanged and in this order.
std::vector<JetTestRecord> mergeRecords()
{
    return {
        {std::nullopt, "zonder Id", "x", "20200101_000000"},
        {5, "dubbel", std::nullopt, std::nullopt},
        {5, "dubbel", std::string(), std::string()},
        {-3, "negatief", repeated("z", 3000), "s"},
    };
}

// Table 0 is the main table with the given auto-number counter; table 1 is the merge table with
// counter 0. The damage cases address pages through these indexes.
void writeJet(const QString& path, std::int32_t lastAuto, const std::vector<JetTestRecord>& main,
              const std::vector<JetTestRecord>& merge)
{
    JetFileWriter w(path.toStdString());
    w.beginTable("Kampelorivandra_tab1", true);
    for (const auto& r : main)
        w.add(r);
    w.endTable(lastAuto);
    w.beginTable("Kampelorivandra_tab1_1", false);
    for (const auto& r : merge)
        w.add(r);
    w.endTable(0);
    w.finish();
}

// The rows a copy should produce. Deleted records drop out and moved ones keep their data. Each
// absent value becomes NULL, while an empty string stays TEXT.
std::vector<StoredRow> expectedRows(const std::vector<JetTestRecord>& records)
{
    std::vector<StoredRow> rows;
    const auto text = [](const std::optional<std::string>& s) {
        return s ? Stored{SQLITE_TEXT, *s} : Stored{SQLITE_NULL, {}};
    };
    for (const auto& r : records) {
        if (r.kind == K::Deleted || r.kind == K::DeletedMoved)
            continue;
        rows.push_back({r.id ? Stored{SQLITE_INTEGER, std::to_string(*r.id)} : Stored{SQLITE_NULL, {}},
                        text(r.keywords), text(r.notes), text(r.stamp)});
    }
    return rows;
}

// Hidden and system files are listed too, so no leftover escapes by its name. The list is sorted
// by name so it compares exactly with literal lists.
QStringList filesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(JetCopy, EveryRecordArrivesByteExactAndTheNextIdFollowsTheFilesOwn)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("oud.mdb"));
    const QString target = dir.filePath(QStringLiteral("nieuw.mdb"));
    // The header counter 250 is above the largest Id 100, so the next Id must be 251.
    writeJet(source, 250, mainRecords(), mergeRecords());
    const ToolRun r = runTool({QStringLiteral("--copy"), source, target});
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // Seven live main records and all four merge records are reported, on stdout only.
    EXPECT_EQ(r.out.toStdString(),
              "Kampelorivandra_tab1: 7 records copied, next Id 251\n"
              "Kampelorivandra_tab1_1: 4 records copied\n");

    // Main rows are expected in Id order: 1, 2, 5, 6, 9, 12, 100. Every main record has an Id, so
    // stoll never sees an empty string.
    std::vector<StoredRow> want = expectedRows(mainRecords());
    std::sort(want.begin(), want.end(),
              [](const StoredRow& a, const StoredRow& b) { return std::stoll(a[0].bytes) < std::stoll(b[0].bytes); });
    EXPECT_EQ(storedRows(target, "Kampelorivandra_tab1"), want);
    // The merge table keeps source order, including the duplicate and the null Id.
    EXPECT_EQ(storedRows(target, "Kampelorivandra_tab1_1"), expectedRows(mergeRecords()));
    // Only the source and the target remain; no temporary file is left beside them.
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("nieuw.mdb"), QStringLiteral("oud.mdb")}));
    EXPECT_EQ(nextId(target), 251);
}

// headerLast goes into the definition's auto-number counter. next is the Id the first insert after
// the copy must receive.
struct NextIdCase {
    const char* name;
    std::int32_t headerLast;
    std::int64_t next;
};

class JetNextId : public ::testing::TestWithParam<NextIdCase> { };

TEST_P(JetNextId, ContinuesAfterTheLargerOfHeaderAndLargestId)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("oud.mdb"));
    const QString target = dir.filePath(QStringLiteral("nieuw.mdb"));
    // Records 1 and 40, so the largest Id is 40 in every case.
    writeJet(source, GetParam().headerLast, {{1, "a", "b", "c"}, {40, "a", "b", "c"}}, {});
    const ToolRun r = runTool({QStringLiteral("--copy"), source, target});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(nextId(target), GetParam().next);
}

// HeaderAhead gives max(1000, 40) + 1 = 1001, HeaderAtLargest gives 41, and HeaderBehind gives
// max(7, 40) + 1 = 41. The last argument names each case in the test output.
INSTANTIATE_TEST_SUITE_P(Cases, JetNextId,
                         ::testing::Values(NextIdCase{"HeaderAhead", 1000, 1001}, NextIdCase{"HeaderAtLargest", 40, 41},
                                           NextIdCase{"HeaderBehind", 7, 41}),
                         [](const ::testing::TestParamInfo<NextIdCase>& i) { return std::string(i.param.name); });

// Damage done to a copy of a generated file, and what the message must say.
struct DamageCase {
    const char* name;
    // Receives the writer too, so it can look up page numbers of the file just written.
    std::function<void(const QString& file, const JetFileWriter& layout)> damage;
    // Text that the single error line must contain.
    const char* says;
};

// Prints only the name, since the std::function inside cannot be shown.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Reads up to length bytes at offset at, lets change edit them, and writes the same count back in
// place. Near the end of the file a short read makes the patch shorter; the file never grows. A
// failing ASSERT ends only this helper, not the calling test.
void patchFile(const QString& file, qint64 at, const std::function<void(QByteArray&)>& change, qint64 length)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(at));
    QByteArray bytes = f.read(length);
    change(bytes);
    ASSERT_TRUE(f.seek(at));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Inverts every bit, so each touched byte surely changes.
void flip(const QString& file, qint64 at, qint64 length)
{
    patchFile(
        file, at,
        [](QByteArray& b) {
            for (char& c : b)
                c = char(~c);
        },
        length);
}

// Uses the writer's 4096-byte page size: page n starts at n × 4096.
void zeroPage(const QString& file, std::uint32_t page)
{
    patchFile(
        file, qint64(page) * 4096, [](QByteArray& b) { b.fill('\0'); }, 4096);
}

void truncateTo(const QString& file, qint64 size)
{
    ASSERT_TRUE(QFile::resize(file, size));
}

// Truncates first, so afterwards the file holds exactly bytes, or nothing.
void replaceWith(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class DamagedSource : public ::testing::TestWithParam<DamageCase> { };

TEST_P(DamagedSource, GetsOneClearMessageAndLeavesNoTarget)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("oud.mdb"));
    const QString target = dir.filePath(QStringLiteral("nieuw.mdb"));
    {
        // The writer stays alive until the damage is done, because the damage reads its page
        // numbers. The block ends it before the tool runs.
        JetFileWriter w(source.toStdString());
        w.beginTable("Kampelorivandra_tab1", true);
        for (const auto& r : mainRecords())
            w.add(r);
        w.endTable(250);
        w.beginTable("Kampelorivandra_tab1_1", false);
        for (const auto& r : mergeRecords())
            w.add(r);
        w.endTable(0);
        w.finish();
        GetParam().damage(source, w);
    }
    // The tool gets --time-limit 5, and the test waits at most 60000 ms, so a hang shows up as
    // finished being false.
    const ToolRun r = runTool(
        {QStringLiteral("--copy"), QStringLiteral("--time-limit"), QStringLiteral("5"), source, target}, 60000);
    ASSERT_TRUE(r.finished) << "the copy hung";
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.exitCode, 1);
    // Checks for exactly one line: "msg\n" splits into the message and an empty tail, which is two
    // parts.
    const QList<QByteArray> lines = r.err.split('\n');
    ASSERT_EQ(lines.size(), 2) << r.err.toStdString();
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_TRUE(lines[0].startsWith("kampelo-makedb: ")) << r.err.toStdString();
    EXPECT_TRUE(lines[0].contains(source.toUtf8())) << r.err.toStdString();
    EXPECT_TRUE(lines[0].contains(GetParam().says)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // Neither the target nor any temporary file may exist after the failure.
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("oud.mdb")});
}

// Offsets follow the writer. Byte 14 of a data page starts its row-offset table, so 6 bytes cover
// the first three entries. Bytes 55 and 45 of a definition hold the usage-map pointer and a column
// count. Page 2 is the catalog definition, and 0x3E is where the header's 32-bit field begins. A
// zeroed data page still leaves the definition's count of 7 live rows, which the message must
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSource,
    ::testing::Values(
        DamageCase{
            "TruncatedInTheData",
            [](const QString& f, const JetFileWriter& w) { truncateTo(f, qint64(w.dataPages(0)[0]) * 4096 + 100); },
            "is damaged"},
        DamageCase{"TruncatedInTheFirstPage", [](const QString& f, const JetFileWriter&) { truncateTo(f, 200); },
                   "is damaged"},
        DamageCase{"FlippedRowOffsets",
                   [](const QString& f, const JetFileWriter& w) { flip(f, qint64(w.dataPages(0)[0]) * 4096 + 14, 6); },
                   "is damaged"},
        DamageCase{
            "FlippedMapPointer",
            [](const QString& f, const JetFileWriter& w) { flip(f, qint64(w.definitionPage(0)) * 4096 + 55, 4); },
            "is damaged"},
        DamageCase{
            "FlippedColumnCount",
            [](const QString& f, const JetFileWriter& w) { flip(f, qint64(w.definitionPage(0)) * 4096 + 45, 2); },
            "is damaged"},
        DamageCase{"ZeroedDataPage", [](const QString& f, const JetFileWriter& w) { zeroPage(f, w.dataPages(0)[0]); },
                   "header holds 7 records"},
        DamageCase{"ZeroedTableDefinition",
                   [](const QString& f, const JetFileWriter& w) { zeroPage(f, w.definitionPage(1)); }, "is damaged"},
        DamageCase{"ZeroedCatalog", [](const QString& f, const JetFileWriter&) { zeroPage(f, 2); }, "is damaged"},
        DamageCase{"EncryptedFlag", [](const QString& f, const JetFileWriter&) { flip(f, 0x3E, 1); }, "is encrypted"},
        DamageCase{
            "NotAJetFile",
            [](const QString& f, const JetFileWriter&) { replaceWith(f, QByteArray("Id;Steekweoorden\n1;a\n")); },
            "is neither a Jet database"},
        DamageCase{"EmptyFile", [](const QString& f, const JetFileWriter&) { replaceWith(f, QByteArray()); },
                   "is neither a Jet database"}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

// Tables to create, each with one record, and the text the error must contain.
struct MissingCase {
    const char* name;
    std::vector<std::string> tables;
    const char* says;
};

class IncompleteSource : public ::testing::TestWithParam<MissingCase> { };

TEST_P(IncompleteSource, NamesWhatIsMissingAndLeavesNoTarget)
{
    QTemporaryDir dir;
    // The source carries an .accdb name and is still read as the same kind of file.
    const QString source = dir.filePath(QStringLiteral("oud.accdb"));
    const QString target = dir.filePath(QStringLiteral("nieuw.mdb"));
    {
        JetFileWriter w(source.toStdString());
        for (const std::string& t : GetParam().tables) {
            w.beginTable(t, true);
            w.add({1, "a", "b", "c"});
            w.endTable(1);
        }
        w.finish();
    }
    const ToolRun r = runTool({QStringLiteral("--copy"), source, target}, 60000);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1);
    // The error is one line, and it also states what a database of the program should hold.
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(GetParam().says)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("holds the two tables Kampelorivandra_tab1 and Kampelorivandra_tab1_1"))
        << r.err.toStdString();
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("oud.accdb")});
}

// Name lists are joined with commas and a final "and". With 22 names, the first 20 are shown,
// followed by "and 2 more".
INSTANTIATE_TEST_SUITE_P(
    Cases, IncompleteSource,
    ::testing::Values(
        MissingCase{"NoTables", {}, "has no table Kampelorivandra_tab1 (it holds no tables)"},
        MissingCase{"OtherTables",
                    {"Adressen", "Klanten"},
                    "has no table Kampelorivandra_tab1 (it holds the tables Adressen, Klanten)"},
        MissingCase{"NoMergeTable",
                    {"Kampelorivandra_tab1"},
                    "has no table Kampelorivandra_tab1_1 (it holds the table Kampelorivandra_tab1)"},
        // Names that would break the message's line are shown with '?'; a long list is cut.
        MissingCase{"ManyOddTables",
                    {"a\nb", "c\rd", "t03", "t04", "t05", "t06", "t07", "t08", "t09", "t10", "t11",
                     "t12",  "t13",  "t14", "t15", "t16", "t17", "t18", "t19", "t20", "t21", "t22"},
                    "(it holds the tables a?b, c?d, t03, t04, t05, t06, t07, t08, t09, t10, t11, t12, t13, t14, t15, "
                    "t16, t17, t18, t19, t20 and 2 more)"}),
    [](const ::testing::TestParamInfo<MissingCase>& i) { return std::string(i.param.name); });

// Bytes flipped anywhere past the header: the copy either succeeds or fails with one
// message and no target, and never crashes or hangs.
TEST(DamagedSourceAtRandom, NeverCrashesHangsOrLeavesAPartialTarget)
{
    QTemporaryDir dir;
    const QString pristine = dir.filePath(QStringLiteral("pristine.mdb"));
    writeJet(pristine, 250, mainRecords(), mergeRecords());
    // The size of the generated file bounds where the flips may land.
    const qint64 size = QFileInfo(pristine).size();
    // Twelve fixed mt19937 seeds damage the file the same way on every run, and SCOPED_TRACE names
    // the seed of any failure.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const QString source = dir.filePath(QStringLiteral("oud.mdb"));
        const QString target = dir.filePath(QStringLiteral("nieuw.mdb"));
        // The previous seed's files are removed, so each round starts from the pristine copy
        // alone.
        QFile::remove(source);
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(pristine, source));
        std::mt19937 rnd(seed);
        // Forty one-byte flips at offsets from 8192 (page 2) up to the end of the file; pages 0
        // and 1 stay intact.
        for (int i = 0; i < 40; ++i)
            flip(source, qint64(2) * 4096 + qint64(rnd() % std::uint32_t(size - qint64(2) * 4096)), 1);
        const ToolRun r = runTool(
            {QStringLiteral("--copy"), QStringLiteral("--time-limit"), QStringLiteral("5"), source, target}, 60000);
        ASSERT_TRUE(r.finished) << "the copy hung";
        EXPECT_FALSE(r.crashed);
        // Either outcome is allowed. Success must leave a target; failure must give exit code 1,
        // exactly one line and no target.
        if (r.exitCode == 0) {
            EXPECT_TRUE(QFile::exists(target));
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(target));
        }
        // In both cases no file with "partial" in its name may remain.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("partial")), QStringList{});
    }
}

// SQLite to SQLite: values that break naive copies arrive as they were stored.
TEST(SqliteCopy, HostileValuesArriveByteExactWithTheirIds)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("bron.mdb"));
    const QString target = dir.filePath(QStringLiteral("doel.mdb"));
    // Given only a path, the tool creates a database there. The test then fills both of its
    // tables.
    ASSERT_EQ(runTool({source}).exitCode, 0);
    {
        Db db = openDb(source, SQLITE_OPEN_READWRITE);
        Stmt ins
            = prepare(db.get(), "INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) VALUES (?,?,?,?)");
        // Binds one row; a null id, k, blob or st binds NULL. kn and bn give lengths, so bytes
        // after a NUL still count. SQLITE_TRANSIENT makes SQLite copy each value. Aantek is bound
        // as a blob, so the copy must keep the blob class. The reset lets the statement be stepped
        // again.
        const auto add = [&](sqlite3_stmt* s, std::optional<std::int64_t> id, const char* k, int kn, const void* blob,
                             int bn, const char* st) {
            id ? sqlite3_bind_int64(s, 1, *id) : sqlite3_bind_null(s, 1);
            k ? sqlite3_bind_text(s, 2, k, kn, SQLITE_TRANSIENT) : sqlite3_bind_null(s, 2);
            blob ? sqlite3_bind_blob(s, 3, blob, bn, SQLITE_TRANSIENT) : sqlite3_bind_null(s, 3);
            st ? sqlite3_bind_text(s, 4, st, -1, SQLITE_TRANSIENT) : sqlite3_bind_null(s, 4);
            EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db.get());
            sqlite3_reset(s);
        };
        const char invalid[] = "ab\xC3\x28\xFF\xFE end"; // not UTF-8, no NUL
        // A blob with zero bytes and 0xFF inside.
        const unsigned char blob[] = {0, 1, 2, 0xFF, 0, 'x'};
        add(ins.get(), 3, "it's \"quoted\"; DROP TABLE x;--", -1, nullptr, 0, "");
        add(ins.get(), 7, invalid, int(sizeof invalid - 1), blob, int(sizeof blob), "a\rb\rc");
        // A non-null empty pointer with length 0 binds empty text and an empty blob, not NULL,
        // next to a NULL stamp.
        add(ins.get(), 8, "", 0, "", 0, nullptr);
        add(ins.get(), 2000, "emoji 😀", -1, nullptr, 0, "20240101_000000");
        Stmt text = prepare(db.get(), "UPDATE Kampelorivandra_tab1 SET Aantek = ? WHERE Id = 3");
        // "regel\r\n" is 7 bytes, so 42858 units make 300006 bytes, far more than one page holds.
        const std::string big = repeated("regel\r\n", 300000);
        sqlite3_bind_text(text.get(), 1, big.data(), int(big.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(text.get()), SQLITE_DONE);
        // The sequence is raised to 5000, above the largest Id 2000, so the expected next Id 5001
        // can only come from a copied sequence.
        Stmt seq = prepare(db.get(), "UPDATE sqlite_sequence SET seq = 5000 WHERE name = 'Kampelorivandra_tab1'");
        EXPECT_EQ(sqlite3_step(seq.get()), SQLITE_DONE);
        Stmt merge = prepare(db.get(),
                             "INSERT INTO Kampelorivandra_tab1_1 (Id, Steekweoorden, Aantek, Stamp) VALUES (?,?,?,?)");
        // The merge table gets a row with no Id, then Id 3 twice, once with invalid UTF-8 and once
        // with the blob.
        add(merge.get(), std::nullopt, "no Id", -1, nullptr, 0, nullptr);
        add(merge.get(), 3, invalid, int(sizeof invalid - 1), "", 0, "");
        add(merge.get(), 3, "twice", -1, blob, int(sizeof blob), "x");
    }
    const ToolRun r = runTool({QStringLiteral("--copy"), source, target});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Source and target are read the same way and must match row for row.
    for (const char* table : {"Kampelorivandra_tab1", "Kampelorivandra_tab1_1"}) {
        SCOPED_TRACE(table);
        const auto rows = storedRows(source, table);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(storedRows(target, table), rows);
    }
    EXPECT_EQ(nextId(target), 5001);
}

TEST(SqliteCopy, ASourceWithoutTheMergeTableLeavesNoTarget)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("bron.mdb"));
    const QString target = dir.filePath(QStringLiteral("doel.mdb"));
    // --demo makes a database with several tables. Dropping the merge table leaves the rest, which
    // the message must list.
    ASSERT_EQ(runTool({QStringLiteral("--demo"), source}).exitCode, 0);
    {
        Db db = openDb(source, SQLITE_OPEN_READWRITE);
        ASSERT_EQ(sqlite3_exec(db.get(), "DROP TABLE Kampelorivandra_tab1_1", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const ToolRun r = runTool({QStringLiteral("--copy"), source, target});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("has no table Kampelorivandra_tab1_1 (it holds the tables Kampelorivandra_hist, "
                               "Kampelorivandra_tab1); a database of the program holds the two tables"))
        << r.err.toStdString();
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("bron.mdb")});
}

TEST(CopyCommand, AnExistingTargetIsLeftAsItIs)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("oud.mdb"));
    const QString target = dir.filePath(QStringLiteral("nieuw.mdb"));
    writeJet(source, 10, {{1, "a", "b", "c"}}, {});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Content the failed copy must leave untouched.
    f.write("precious");
    f.close();
    const ToolRun r = runTool({QStringLiteral("--copy"), source, target});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("exists already")) << r.err.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
}

// A copy writes its file under a temporary name beside the target and holds a
// lock on it while it lives. A copy that was killed leaves that file behind;
// the next copy to the same target removes it, but never the file of a copy
// still at work, nor anything else.
TEST(CopyCommand, LeftoversOfStoppedCopiesAreRemovedAndAFileInUseIsKept)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("oud.mdb"));
    const QString target = dir.filePath(QStringLiteral("nieuw.mdb"));
    writeJet(source, 10, {{1, "a", "b", "c"}}, {});
    // Four candidate leftovers: one for another target, one with the suffix "notes", one locked
    // below, and Ab12Cd. The expected list shows Ab12Cd as the only one removed.
    for (const char* name : {"andere.mdb.partial-Qq11Ww", "nieuw.mdb.partial-notes", "nieuw.mdb.partial-Zz99Yy",
                             "nieuw.mdb.partial-Ab12Cd"}) {
        QFile f(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A copy still at work on its file.
    const int inUse = ::open(dir.filePath(QStringLiteral("nieuw.mdb.partial-Zz99Yy")).toUtf8().constData(), O_RDWR);
    ASSERT_GE(inUse, 0);
    ASSERT_EQ(::flock(inUse, LOCK_EX), 0);

    const ToolRun r = runTool({QStringLiteral("--copy"), source, target});
    ::close(inUse);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(filesIn(dir),
              (QStringList{QStringLiteral("andere.mdb.partial-Qq11Ww"), QStringLiteral("nieuw.mdb"),
                           QStringLiteral("nieuw.mdb.partial-Zz99Yy"), QStringLiteral("nieuw.mdb.partial-notes"),
                           QStringLiteral("oud.mdb")}));
}

TEST(CopyCommand, TheFileOfACopyThatWasKilledGoesWithTheNextCopy)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("oud.mdb"));
    const QString target = dir.filePath(QStringLiteral("nieuw.mdb"));
    std::vector<JetTestRecord> many;
    // 4000 records with 4000-byte memos, each stored as a two-link chain, so the copy runs long
    // enough to be caught.
    for (int i = 1; i <= 4000; ++i)
        many.push_back({i, "keywords", std::string(4000, char('a' + i % 26)), "20240101_120000"});
    writeJet(source, 4000, many, {});
    QProcess copy;
    copy.start(QStringLiteral(KAMPELO_MAKEDB), {QStringLiteral("--copy"), source, target});
    ASSERT_TRUE(copy.waitForStarted());
    QStringList partial;
    // Polls every 5 ms, at most 2000 times, until a temporary file shows up or the copy ends.
    for (int i = 0; i < 2000 && partial.isEmpty() && copy.state() == QProcess::Running; ++i) {
        partial = QDir(dir.path()).entryList({QStringLiteral("nieuw.mdb.partial-*")}, QDir::Files);
        QThread::msleep(5);
    }
    ASSERT_FALSE(partial.isEmpty()) << "the copy was over before it could be stopped";
    copy.kill();
    ASSERT_TRUE(copy.waitForFinished());
    // If the copy finished before the kill, there is nothing left to test.
    if (QFile::exists(target))
        GTEST_SKIP() << "the copy ended before it was killed";
    // After the kill only the temporary file and the source remain.
    ASSERT_EQ(filesIn(dir), QStringList(partial) << QStringLiteral("oud.mdb")) << "the killed copy leaves its file";

    const ToolRun r = runTool({QStringLiteral("--copy"), source, target});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The next copy succeeds and removes the killed copy's file; its lock ended with the process.
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("nieuw.mdb"), QStringLiteral("oud.mdb")}));
}

TEST(CopyCommand, HelpAndVersion)
{
    const ToolRun help = runTool({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // Help goes to stdout with exit 0 and starts with the usage line.
    EXPECT_TRUE(help.out.startsWith("usage: kampelo-makedb")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--copy SOURCE TARGET"));
    EXPECT_TRUE(help.err.isEmpty());
    const ToolRun version = runTool({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    // The version line carries the KAMPELO_VERSION macro.
    EXPECT_EQ(version.out.toStdString(), std::string("kampelo-makedb ") + KAMPELO_VERSION + "\n");
}

TEST(CopyCommand, UsageErrorsCreateNothing)
{
    QTemporaryDir dir;
    // Usage errors exit with 2: --copy with a single path, and --copy together with --demo.
    EXPECT_EQ(runTool({QStringLiteral("--copy"), dir.filePath(QStringLiteral("a.mdb"))}).exitCode, 2);
    EXPECT_EQ(runTool({QStringLiteral("--copy"), QStringLiteral("--demo"), dir.filePath(QStringLiteral("a.mdb")),
                       dir.filePath(QStringLiteral("b.mdb"))})
                  .exitCode,
              2);
    // Neither usage error creates any file.
    EXPECT_EQ(filesIn(dir), QStringList{});
}

} // namespace
