// The Jet reader on every table of the files that the desktop database program
// wrote (counts, known values, deleted and moved rows, emoji, compressed text, old
// dates), checked against values worked out by hand and against mdb-json where its
// output is exact; and on generated files for what those files lack (memos of every
// length, moved rows that were deleted, NULL beside empty text).

#include "copy/CopyError.h"
#include "copy/jet/JetDatabase.h"
#include "copy/jet/JetText.h"
#include "tests/copy/jet/JetFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Folder of the Jet test files, fixed at build time by the KAMPELO_JET_FIXTURES macro; every
// fixture path is this folder, a "/" and the file name.
const QString kFixtures = QStringLiteral(KAMPELO_JET_FIXTURES);

// A test of a Jet file fails, naming the file, when the file is missing: a
// folder that is not where the build looks must not pass as a clean run.
::testing::AssertionResult fixturePresent(const char* file)
{
    const QString path = kFixtures + "/" + file;
    if (QFileInfo::exists(path))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "Jet test file " << path.toStdString()
                                         << " is missing (shared/fixtures/jet beside the clone; or set "
                                            "KAMPELO_JET_FIXTURES)";
}

// Builds the same path as fixturePresent but does not check that the file exists, so each test
// calls fixturePresent first and stops on failure.
std::string fixture(const char* file)
{
    return (kFixtures + "/" + file).toStdString();
}

using Rows = std::vector<std::vector<CellValue>>;

// Every row of a table with every column, in the reader's order.
Rows readAll(const JetDatabase& db, const std::string& table)
{
    // EXPECT rather than ASSERT because this helper returns a value; a missing table records a
    // failure and yields no rows, so the caller's count checks fail as well.
    const auto t = db.openTable(table);
    EXPECT_TRUE(t) << table;
    Rows rows;
    if (!t)
        return rows;
    // Indices 0 to n-1 ask the scan for every column, so each row's cells line up with
    // t->columns().
    std::vector<int> all;
    for (size_t i = 0; i < t->columns().size(); ++i)
        all.push_back(int(i));
    // The callback gets each row by reference, so the row is copied into rows.
    t->scan(all, [&](std::vector<CellValue>& v) { rows.push_back(v); });
    return rows;
}

CellValue text(const char* s)
{
    return CellValue::ofText(s);
}

// A character outside the basic plane as the exporting tool shows it: two '?'.
std::string asUcs2Tool(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0) {
            out += "??";
            i += 3;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

bool comparableType(int type)
{
    // Both keys below skip the same columns, those whose type is not in this list, so they compare
    // only text, whole numbers and yes/no as the comment in the test describes.
    return type == 0x01 || type == 0x02 || type == 0x03 || type == 0x04 || type == 0x0A;
}

class EveryTable : public ::testing::TestWithParam<const char*> { };

TEST_P(EveryTable, ReadsTheHeaderCountAndMatchesTheExportWhereItIsExact)
{
    ASSERT_TRUE(fixturePresent(GetParam()));
    // An empty path means mdb-json was not found; each table then records a failure and moves on,
    // while the row-count check above still runs.
    const QString mdbJson = QStandardPaths::findExecutable(QStringLiteral("mdb-json"));
    const JetDatabase db(fixture(GetParam()));
    ASSERT_FALSE(db.tableNames().empty());
    for (const std::string& name : db.tableNames()) {
        SCOPED_TRACE(name);
        const auto t = db.openTable(name);
        ASSERT_TRUE(t);
        const Rows rows = readAll(db, name);
        // The rows the scan yields, after skipping deleted rows and following moved ones, must
        // equal the count kept in the table header.
        EXPECT_EQ(rows.size(), t->headerRowCount());

        if (mdbJson.isEmpty()) {
            ADD_FAILURE() << "mdb-json is not installed (scripts/deps.sh installs mdbtools)";
            continue;
        }
        // The export's rows as keys of the columns that it renders exactly: text
        // (outside the basic plane as "??"), whole numbers, yes/no.
        QProcess p;
        // mdb-json is given the file and the table and prints one JSON object per row, one per
        // line.
        p.start(mdbJson, {QString::fromStdString(fixture(GetParam())), QString::fromStdString(name)});
        // Waits up to 60 seconds; a timeout stops this test at once.
        ASSERT_TRUE(p.waitForFinished(60000));
        std::vector<std::string> theirs, ours;
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            // Each non-blank line must parse as JSON on its own; an error reports the offending
            // line.
            QJsonParseError error{};
            const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            // The key joins the comparable columns in the reader's column order, each ended by the
            // 0x1F unit separator so that adjacent values cannot run together. An absent or null
            // value becomes "<null>", a string stays as it is and any other value is taken as an
            // integer.
            std::string key;
            for (const JetColumn& c : t->columns()) {
                if (!comparableType(c.type))
                    continue;
                const QJsonValue v = o.value(QString::fromStdString(c.name));
                key += v.isUndefined() || v.isNull() ? "<null>"
                    : v.isString()                   ? v.toString().toStdString()
                                                     : std::to_string(v.toInteger());
                key += '\x1F';
            }
            theirs.push_back(key);
        }
        for (const auto& row : rows) {
            std::string key;
            for (size_t c = 0; c < row.size(); ++c) {
                if (!comparableType(t->columns()[c].type))
                    continue;
                const CellValue& v = row[c];
                key += v.isNull()                     ? "<null>"
                    : v.kind == CellValue::Kind::Text ? asUcs2Tool(v.bytes)
                                                      : std::to_string(v.integer);
                key += '\x1F';
            }
            ours.push_back(key);
        }
        // The two programs need not list rows in the same order, so both key lists are sorted and
        // compared as multisets.
        std::sort(theirs.begin(), theirs.end());
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, theirs);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, EveryTable,
                         ::testing::Values("testV1997.mdb", "testV2003.mdb", "testV2010.accdb", "delTestV2003.mdb",
                                           "overflowTestV2003.mdb", "testEmoticonsV2010.accdb",
                                           "testUnicodeCompV2003.mdb", "oldDatesV2007.accdb"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             // Test names may hold only letters, digits and underscores, so
                             // "testV1997.mdb" becomes "testV1997mdb".
                             std::string n = i.param;
                             n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return !std::isalnum(c); }),
                                     n.end());
                             return n;
                         });

class MixedTypes : public ::testing::TestWithParam<const char*> { };

// Table1 of the three format versions holds the same two rows; the dates were
// worked out by hand (1974-09-21 and 1981-12-12 are 27293 and 29932 days after
// 1899-12-30), currency is in ten-thousandths.
TEST_P(MixedTypes, HoldTheSameKnownValuesInEveryFormat)
{
    ASSERT_TRUE(fixturePresent(GetParam()));
    const JetDatabase db(fixture(GetParam()));
    Rows rows = readAll(db, "Table1");
    ASSERT_EQ(rows.size(), 2u);
    // Sorting on the first text column in descending byte order puts "abcdefg" before "a", because
    // a longer string with the same prefix compares greater. The rows are then checked against
    // first and second.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0].bytes > b[0].bytes; });
    const std::vector<CellValue> first = {text("abcdefg"),
                                          text("hijklmnop"),
                                          CellValue::ofInteger(2),
                                          CellValue::ofInteger(222),
                                          CellValue::ofInteger(333333333),
                                          CellValue::ofReal(444.555),
                                          CellValue::ofReal(27293),
                                          CellValue::ofInteger(35000),
                                          CellValue::ofInteger(1)};
    const std::vector<CellValue> second = {text("a"),
                                           text("b"),
                                           CellValue::ofInteger(0),
                                           CellValue::ofInteger(0),
                                           CellValue::ofInteger(0),
                                           CellValue::ofReal(0),
                                           CellValue::ofReal(29932),
                                           CellValue::ofInteger(0),
                                           CellValue::ofInteger(0)};
    EXPECT_TRUE(rows[0] == first);
    EXPECT_TRUE(rows[1] == second);
}

INSTANTIATE_TEST_SUITE_P(Formats, MixedTypes, ::testing::Values("testV1997.mdb", "testV2003.mdb", "testV2010.accdb"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             // Characters 4 to 8 of the file name: "testV2003.mdb" gives "V2003".
                             return std::string(i.param).substr(4, 5);
                         });

TEST(JetFixtures, OldDatesKeepTheStoredDoubleExactly)
{
    ASSERT_TRUE(fixturePresent("oldDatesV2007.accdb"));
    const JetDatabase db(fixture("oldDatesV2007.accdb"));
    // 1582-10-15, 1582-10-14, 1492-01-10 and 1392-01-10 in the proleptic Gregorian calendar.
    const std::map<std::int64_t, double> expected = {{1, -115858.0}, {2, -115859.0}, {3, -149008.0}, {4, -185532.0}};
    // Keyed by the Id in column 0 with the date's double from column 1; comparing whole maps
    // checks the set of ids and the exact doubles together.
    std::map<std::int64_t, double> found;
    for (const auto& row : readAll(db, "Table1"))
        found[row[0].integer] = row[1].real;
    EXPECT_EQ(found, expected);
}

TEST(JetFixtures, EmojiComeThroughAsTheirCodePoints)
{
    ASSERT_TRUE(fixturePresent("testEmoticonsV2010.accdb"));
    const JetDatabase db(fixture("testEmoticonsV2010.accdb"));
    const Rows rows = readAll(db, "data");
    ASSERT_EQ(rows.size(), 80u);
    for (const auto& row : rows) {
        // Each row's key is the code point of the character between the two a's.
        std::string expected = "a";
        // Builds "a", the UTF-8 form of the row's code point, then "a", and compares it with
        // column 1.
        JetText::appendUtf8(expected, char32_t(row[0].integer));
        expected += "a";
        EXPECT_EQ(row[1].bytes, expected) << row[0].integer;
    }
}

TEST(JetFixtures, CompressedUnicodeTextDecodesExactly)
{
    ASSERT_TRUE(fixturePresent("testUnicodeCompV2003.mdb"));
    const JetDatabase db(fixture("testUnicodeCompV2003.mdb"));
    // Text from column 1 keyed by the Id in column 0; the size check counts all eight rows before
    // individual ids are looked up.
    std::map<std::int64_t, std::string> found;
    for (const auto& row : readAll(db, "Table"))
        found[row[0].integer] = row[1].bytes;
    ASSERT_EQ(found.size(), 8u);
    EXPECT_EQ(found[1], "only ascii chars");
    EXPECT_EQ(found[2], "ääkkösiä");
    EXPECT_EQ(found[3], "Мир");
    EXPECT_EQ(
        found[4],
        "\u03F0\u03B1\u1F76 \u03C4\u1F79\u03C4' \u1F10\u03B3\u1F7C \u039A\u1F7B\u03F0\u03BB\u03C9\u03C0\u03B1"); // not
                                                                                                                 // normalised
    EXPECT_EQ(found[5], "漢字仮名交じり文");
    EXPECT_EQ(found[7], "ümlaut");
}

TEST(JetFixtures, DeletedRowsDoNotComeBack)
{
    ASSERT_TRUE(fixturePresent("delTestV2003.mdb"));
    const JetDatabase db(fixture("delTestV2003.mdb"));
    // No sort: the expected rows follow the reader's scan order of the two rows that survive
    // deletion.
    Rows rows = readAll(db, "Table");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE((rows[0] == std::vector<CellValue>{text("z"), text("y")}));
    EXPECT_TRUE((rows[1] == std::vector<CellValue>{text("v"), text("u")}));
}

TEST(JetFixtures, MovedRowsAppearOnceWithTheirData)
{
    ASSERT_TRUE(fixturePresent("overflowTestV2003.mdb"));
    const JetDatabase db(fixture("overflowTestV2003.mdb"));
    const auto t = db.openTable("Table1");
    ASSERT_TRUE(t);
    // The scan yields only these three columns, in the order requested, so each key reads
    // data1|data3|data9.
    const int c1 = t->columnIndex("data1"), c2 = t->columnIndex("data3"), c9 = t->columnIndex("data9");
    std::vector<std::string> keys;
    t->scan({c1, c2, c9}, [&](std::vector<CellValue>& v) {
        std::string k;
        for (const CellValue& c : v)
            k += (c.isNull() ? std::string("-") : c.bytes) + "|";
        keys.push_back(k);
    });
    // Rows 3 and 5 were moved to other pages by updates; they keep their place.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"row1col1|-|-|", "row2col1|row2col3|-|", "-|row3col3|row3col9|",
                                        "row4col1|row4col2|-|", "-|row5col2|-|", "-|row6col2|-|", "row7col1|-|-|"}));
}

// Generated files: every way a record can be stored, read back as written.
struct StoredCase {
    const char* name;
    JetTestRecord record;
};

// Appends whole units until the length reaches bytes, so the result can be up to one unit longer.
// The 15-byte unit "lang memo 😀 " asked for 260000 bytes gives 17334 units, which is 260010 bytes.
std::string repeated(const std::string& unit, size_t bytes)
{
    std::string s;
    while (s.size() < bytes)
        s += unit;
    return s;
}

std::vector<StoredCase> storedCases()
{
    using K = JetTestRecord::Kind;
    // Each Id is unique because the test indexes results by Id; 30 and 31 are left for the deleted
    // records added separately. NullBesideEmpty pairs empty strings with nullopt, MemoInPage (3000
    // bytes) fits one long-value row, MemoChain needs a chain of long-value pages, and characters
    // such as Ā or emoji force plain UTF-16.
    return {
        {"Plain", {1, "offerte dak", "regel een\r\nregel twee", "20240305_101512", K::Live}},
        {"NullBesideEmpty", {2, std::string(), std::nullopt, std::string(), K::Live}},
        {"AllNull", {4, std::nullopt, std::nullopt, std::nullopt, K::Live}},
        {"EmptyMemo", {5, "x", std::string(), "y", K::Live}},
        {"CompressedLatin", {7, "café Überlingen ÿ", "ä ö ü ß", "s", K::Live}},
        {"MixedRuns", {8, "prijs 5€ of 6€", "a€b€c", "s", K::Live}},
        {"FullUtf16", {9, "Ārne Œuvre 漢字", "Ā", "s", K::Live}},
        {"Emoji", {10, "a😀b", "notes 🎉 and 👍🏽", "s", K::Live}},
        {"CrOnlyBreaks", {11, "a\rb", "line\rline\r", "s", K::Live}},
        {"MemoInPage", {12, "k", repeated("n", 3000), "s", K::Live}},
        {"MemoChain", {13, "k", repeated("lang memo 😀 ", 260000), "s", K::Live}},
        {"Moved", {20, "moved", repeated("m", 5000), "s", K::Moved}},
        {"LargestId", {2147483647, "max", "m", "s", K::Live}},
    };
}

TEST(GeneratedJet, EveryWayOfStoringARecordReadsBackAsWritten)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("stored.mdb")).toStdString();
    JetFileWriter w(path);
    // true makes Id an autonumber column.
    w.beginTable("Kampelorivandra_tab1", true);
    for (const StoredCase& c : storedCases())
        w.add(c.record);
    // The two deleted records are added outside storedCases, so the expected header count and Id
    // count are just storedCases().size().
    w.add({30, "deleted", "gone", "s", JetTestRecord::Kind::Deleted});
    w.add({31, "deleted after a move", repeated("g", 2000), "s", JetTestRecord::Kind::DeletedMoved});
    // The largest 32-bit value, the same as the LargestId case, is checked below through
    // lastAutoNumber.
    w.endTable(2147483647);
    w.finish();

    const JetDatabase db(path);
    const auto t = db.openTable("Kampelorivandra_tab1");
    ASSERT_TRUE(t);
    // The header counts only the records not deleted, the moved one among them.
    EXPECT_EQ(t->headerRowCount(), storedCases().size());
    EXPECT_EQ(t->lastAutoNumber(), 2147483647);
    std::map<std::int64_t, std::vector<CellValue>> byId;
    for (auto& row : readAll(db, "Kampelorivandra_tab1"))
        byId[row[0].integer] = row;
    EXPECT_EQ(byId.size(), storedCases().size()) << "deleted records must not come back";
    // Maps nullopt to NULL and any string, even an empty one, to text, so NULL beside empty text
    // must read back as written.
    const auto cell = [](const std::optional<std::string>& s) { return s ? CellValue::ofText(*s) : CellValue::null(); };
    for (const StoredCase& c : storedCases()) {
        SCOPED_TRACE(c.name);
        // Every case sets id, so it can be dereferenced.
        const auto it = byId.find(*c.record.id);
        ASSERT_NE(it, byId.end());
        EXPECT_TRUE(it->second[1] == cell(c.record.keywords));
        EXPECT_TRUE(it->second[2] == cell(c.record.notes))
            << "memo of " << (c.record.notes ? c.record.notes->size() : 0) << " bytes read as "
            << it->second[2].bytes.size();
        EXPECT_TRUE(it->second[3] == cell(c.record.stamp));
    }
}

} // namespace
