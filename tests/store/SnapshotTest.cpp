// The snapshot's cells, kept in compressed blocks: every cell reads back with
// its kind and exact bytes whatever its size and contents, in any order, while
// rows still come in, and after a reset whose new result takes over the
// unchanged blocks of the one before.

#include "store/Snapshot.h"
#include "copy/GeneratedRecords.h"
#include "store/CellBlock.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Kind = Snapshot::Kind;
using Packing = Snapshot::Packing;

// Every case runs with the packer's thread and on the caller's thread alone.
const auto kPackings = ::testing::Values(Packing::OnThread, Packing::OnCaller);

std::string nameOf(Packing packing)
{
    return packing == Packing::OnThread ? "OnThread" : "OnCaller";
}

// A case of a table, run with each packing.
template <typename Case>
using WithPacking = ::testing::TestWithParam<std::tuple<Case, Packing>>;

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, Packing>>& i)
{
    return std::string(std::get<0>(i.param).name) + "_" + nameOf(std::get<1>(i.param));
}

struct Cell {
    Kind kind;
    std::string bytes;
};
using Row = std::vector<Cell>;
using Rows = std::vector<Row>;

const QStringList kColumns{QStringLiteral("Id"), QStringLiteral("Steekweoorden"), QStringLiteral("Aantek"),
                           QStringLiteral("Stamp")};

void append(Snapshot& s, const Row& row)
{
    for (const Cell& c : row)
        s.append(c.kind, c.bytes.data(), c.bytes.size());
}

void fill(Snapshot& s, const Rows& rows)
{
    for (const Row& row : rows)
        append(s, row);
    s.finish();
}

// Whether row r of s holds exactly the cells of expected; tells the first
// cell that differs, by its size rather than its bytes (which may be megabytes).
::testing::AssertionResult holds(const Snapshot& s, int r, const Row& expected)
{
    for (int c = 0; c < int(expected.size()); ++c) {
        const std::string_view got = s.utf8(r, c);
        if (s.kind(r, c) != expected[size_t(c)].kind || got != expected[size_t(c)].bytes)
            return ::testing::AssertionFailure()
                << "row " << r << ", column " << c << ": kind " << int(s.kind(r, c)) << " and " << got.size()
                << " bytes, expected kind " << int(expected[size_t(c)].kind) << " and "
                << expected[size_t(c)].bytes.size() << " bytes";
    }
    return ::testing::AssertionSuccess();
}

// Checks every row in order, then rows in an order that jumps between blocks
// so that none stays decompressed from one read to the next.
void expectRows(const Snapshot& s, const Rows& rows)
{
    ASSERT_EQ(s.checkInvariants(), "");
    ASSERT_EQ(s.rowCount(), int(rows.size()));
    ASSERT_EQ(s.columnCount(), int(kColumns.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        ASSERT_TRUE(holds(s, r, rows[size_t(r)]));
    const size_t n = rows.size();
    for (size_t i = 0, r = 0; i < std::min<size_t>(n, 1000); ++i, r = (r + 7919) % n)
        ASSERT_TRUE(holds(s, int(r), rows[r]));
}

std::string digits(uint64_t n)
{
    return std::to_string(n);
}

// Records much like the program's: a number, keywords, notes of a few lines
// and a stamp, from a fixed seed.
Rows records(int count, uint64_t seed = 1)
{
    static const char* const words[] = {"offerte", "factuur", "polis", "Müller", "café", "Överby", "brief"};
    std::mt19937_64 rnd(seed);
    Rows rows;
    for (int i = 0; i < count; ++i) {
        std::string notes = "G:\\Archief\\" + std::string(words[rnd() % 7]) + "_" + digits(uint64_t(i))
            + ".pdf\r\nhttps://example.org/doc/" + digits(rnd() % 1000000);
        if (rnd() % 3 == 0)
            notes += "\r\nNagekeken";
        rows.push_back({{Kind::Integer, digits(uint64_t(i) + 1)},
                        {Kind::Text, std::string(words[rnd() % 7]) + " " + digits(rnd() % 100000)},
                        {Kind::Text, notes},
                        {Kind::Text, "2024010" + digits(rnd() % 10) + "_12000" + digits(rnd() % 10)}});
    }
    return rows;
}

// Bytes that compress to nothing: blocks of them are kept as they are.
std::string noise(size_t size, uint64_t seed)
{
    std::mt19937_64 rnd(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes)
        b = char(rnd());
    return bytes;
}

// Every kind, and values that survive no decoding: NUL, invalid UTF-8, a
// byte-order mark, a BLOB of every byte, the empty text beside NULL.
Rows hostile(int count)
{
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += char(b);
    const Row kinds[] = {
        {{Kind::Integer, "-9223372036854775808"}, {Kind::Null, ""}, {Kind::Text, ""}, {Kind::Real, "7.5"}},
        {{Kind::Integer, "0"},
         {Kind::Text, std::string("a\0b", 3)},
         {Kind::Text,
          "a\xFF"
          "b"},
         {Kind::Blob, everyByte}},
        {{Kind::Integer, "42"}, {Kind::Text, "\xEF\xBB\xBFk"}, {Kind::Blob, ""}, {Kind::Text, "\xC3"}},
    };
    Rows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(kinds[i % 3]);
    return rows;
}

// Cells around the size from which a cell is kept apart, and far beyond it.
Rows largeCells()
{
    Rows rows;
    const size_t sizes[] = {CellBlock::kLargeCell - 1, CellBlock::kLargeCell, CellBlock::kLargeCell + 1, 3000000, 0};
    int n = 0;
    for (size_t size : sizes)
        for (int copy = 0; copy < 3; ++copy, ++n)
            rows.push_back({{Kind::Integer, digits(uint64_t(n))},
                            {Kind::Text, std::string(size, char('a' + n % 26))},
                            {Kind::Blob, noise(size / 2, uint64_t(n))},
                            {Kind::Text, "s"}});
    return rows;
}

// The generated records of the benchmarks and large test databases, as a
// table of them reads: the Id's digits, then the keywords, notes and stamp.
Rows generated(int count)
{
    GeneratedRecords generator;
    GeneratedRecords::Record record;
    Rows rows;
    for (int i = 0; i < count; ++i) {
        generator.next(record);
        rows.push_back({{Kind::Integer, digits(uint64_t(i) + 1)},
                        {Kind::Text, record.keywords},
                        {Kind::Text, record.notes},
                        {Kind::Text, record.stamp}});
    }
    return rows;
}

Rows incompressible(int count)
{
    Rows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({{Kind::Integer, digits(uint64_t(i))},
                        {Kind::Blob, noise(300, uint64_t(i))},
                        {Kind::Blob, noise(size_t(i % 5000), uint64_t(i) + 99)},
                        {Kind::Null, ""}});
    return rows;
}

Rows concatenated(Rows a, const Rows& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ContentCase {
    const char* name;
    std::function<Rows()> rows;
};

void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

class SnapshotContents : public WithPacking<ContentCase> {
protected:
    const ContentCase& param() const { return std::get<0>(GetParam()); }
    Packing packing() const { return std::get<1>(GetParam()); }
};

TEST_P(SnapshotContents, EveryCellReadsBackWithItsKindAndBytes)
{
    const Rows rows = param().rows();
    Snapshot s(kColumns, packing());
    fill(s, rows);
    expectRows(s, rows);
}

// The rows come in steps, as a read in steps appends them, and are read in
// between: the rows of closed blocks as well as those of the block still open.
TEST_P(SnapshotContents, RowsReadBackWhileMoreComeIn)
{
    const Rows rows = param().rows();
    Snapshot s(kColumns, packing());
    const int step = std::max(1, int(rows.size()) / 7);
    for (int r = 0; r < int(rows.size()); ++r) {
        append(s, rows[size_t(r)]);
        if (r % step == 0 || r + 1 == int(rows.size())) {
            ASSERT_EQ(s.rowCount(), r + 1);
            for (const int probe : {0, r / 2, r})
                ASSERT_TRUE(holds(s, probe, rows[size_t(probe)]));
        }
    }
    s.finish();
    expectRows(s, rows);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, SnapshotContents,
    ::testing::Combine(::testing::Values(ContentCase{"OneRow", [] { return records(1); }},
                                         ContentCase{"ManyBlocksOfRecords", [] { return records(8000); }},
                                         ContentCase{"EveryKindAndHostileBytes", [] { return hostile(3000); }},
                                         ContentCase{"LargeCellsAmongSmallOnes",
                                                     [] {
                                                         return concatenated(concatenated(records(500), largeCells()),
                                                                             records(500, 2));
                                                     }},
                                         ContentCase{"Incompressible", [] { return incompressible(2000); }}),
                       kPackings),
    caseName<ContentCase>);

// The tests of one behaviour each, with each packing.
class SnapshotOn : public ::testing::TestWithParam<Packing> { };

// A result that differs from the one before by an edit, read into the same
// snapshot after a reset: the blocks it takes over must hold its rows, never
// those of the result before.
struct EditCase {
    const char* name;
    std::function<void(Rows&)> edit;
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class SnapshotReload : public WithPacking<EditCase> {
protected:
    const EditCase& param() const { return std::get<0>(GetParam()); }
    Packing packing() const { return std::get<1>(GetParam()); }
};

TEST_P(SnapshotReload, TheNewResultReadsBackExactlyAndSoDoesTheOldOneAgain)
{
    static const Rows before = concatenated(records(4000), concatenated(largeCells(), hostile(600)));
    Rows after = before;
    param().edit(after);
    Snapshot s(kColumns, packing());
    fill(s, before);
    s.reset(kColumns);
    fill(s, after);
    expectRows(s, after);
    s.reset(kColumns);
    fill(s, before);
    expectRows(s, before);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, SnapshotReload,
    ::testing::Combine(::testing::Values(
                           EditCase{"Unchanged", [](Rows&) {}},
                           EditCase{"OneByteOfAMiddleRow", [](Rows& r) { r[2000][2].bytes[5] ^= 1; }},
                           EditCase{"AMiddleRowLonger", [](Rows& r) { r[2000][2].bytes += "\r\nlonger"; }},
                           EditCase{"AMiddleRowShorter", [](Rows& r) { r[2000][2].bytes.resize(3); }},
                           EditCase{"AKindOnly", [](Rows& r) { r[3000][3].kind = Kind::Blob; }},
                           EditCase{
                               "TextBecomesNull",
                               [](Rows& r) {
                                   r[10][1] = {Kind::Null, ""};
                               }},
                           EditCase{"FirstRowDeleted", [](Rows& r) { r.erase(r.begin()); }},
                           EditCase{"RowInsertedFirst", [](Rows& r) { r.insert(r.begin(), records(1, 7)[0]); }},
                           EditCase{"RowAddedLast", [](Rows& r) { r.push_back(records(1, 8)[0]); }},
                           EditCase{"ALargeCellChanged", [](Rows& r) { r[4009][1].bytes[100] = 'Z'; }},
                           EditCase{"ALargeCellGrown", [](Rows& r) { r[4009][1].bytes += "more"; }},
                           EditCase{"EveryRowDifferent", [](Rows& r) { r = records(int(r.size()), 5); }},
                           EditCase{"AllRowsGone", [](Rows& r) { r.clear(); }}),
                       kPackings),
    caseName<EditCase>);

// Blocks of the same cells, many times over, and more of them in the new
// result: each block of the result before is taken over once at most (with
// assertions on, a block held twice fails when it is given back), and the
// result after that still reads back once the first two are gone.
TEST_P(SnapshotOn, RepeatedBlocksAreEachTakenOverOnce)
{
    Snapshot s(kColumns, GetParam());
    fill(s, hostile(12000));
    s.reset(kColumns);
    const Rows repeated = hostile(20000);
    fill(s, repeated);
    expectRows(s, repeated);
    s.reset(kColumns);
    const Rows other = records(3000);
    fill(s, other);
    expectRows(s, other);
}

// The whole table, a search, another search, and the whole table again with
// a change: the table's blocks are kept through the searches for the last
// result to take over, which must still read back exactly, as must each
// search.
TEST_P(SnapshotOn, TheWholeTableComesBackExactlyAfterNarrowResults)
{
    const Rows table = concatenated(records(6000), largeCells());
    const auto everyNth = [&](size_t n) {
        Rows some;
        for (size_t r = 0; r < table.size(); r += n)
            some.push_back(table[r]);
        return some;
    };
    Snapshot s(kColumns, GetParam());
    fill(s, table);
    for (const size_t n : {100, 7}) {
        s.reset(kColumns);
        const Rows narrow = everyNth(n);
        fill(s, narrow);
        expectRows(s, narrow);
    }
    Rows changed = table;
    changed[3000][1].bytes = "changed";
    changed.erase(changed.begin() + 10);
    s.reset(kColumns);
    fill(s, changed);
    expectRows(s, changed);
    s.reset(kColumns);
    fill(s, table);
    expectRows(s, table);
}

// A reload takes over the blocks it holds unchanged, compressed as they were,
// and compresses anew only those around a change: the same rows again take
// over every block; one row edited, all but those near it; other rows, none.
struct TakeOverCase {
    const char* name;
    std::function<void(Rows&)> edit;
    size_t mostCompressedAnew; // SIZE_MAX: every block is new
};

void PrintTo(const TakeOverCase& c, std::ostream* os)
{
    *os << c.name;
}

class SnapshotTakeOver : public WithPacking<TakeOverCase> {
protected:
    const TakeOverCase& param() const { return std::get<0>(GetParam()); }
    Packing packing() const { return std::get<1>(GetParam()); }
};

TEST_P(SnapshotTakeOver, OnlyBlocksAroundAChangeAreCompressedAnew)
{
    const Rows before = records(20000);
    Rows after = before;
    param().edit(after);
    Snapshot s(kColumns, packing());
    fill(s, before);
    ASSERT_GT(s.blockCount(), 20U);
    s.reset(kColumns);
    fill(s, after);
    expectRows(s, after);
    const size_t anew = s.blockCount() - s.blocksTakenOver();
    if (param().mostCompressedAnew == SIZE_MAX)
        EXPECT_EQ(s.blocksTakenOver(), 0U);
    else
        EXPECT_LE(anew, param().mostCompressedAnew) << "of " << s.blockCount() << " blocks";
}

INSTANTIATE_TEST_SUITE_P(
    Reloads, SnapshotTakeOver,
    ::testing::Combine(
        ::testing::Values(TakeOverCase{"SameRows", [](Rows&) {}, 0},
                          TakeOverCase{"OneRowEdited", [](Rows& r) { r[9000][2].bytes += "\r\nNagekeken"; }, 2},
                          TakeOverCase{"OneRowDeleted", [](Rows& r) { r.erase(r.begin() + 12000); }, 2},
                          TakeOverCase{"OtherRows", [](Rows& r) { r = records(int(r.size()), 9); }, SIZE_MAX}),
        kPackings),
    caseName<TakeOverCase>);

// A reload in which unchanged blocks alternate with changed ones, read while
// its rows come in: the rows of a block still being compressed read back as
// well as those of blocks taken over and those already compressed again.
TEST_P(SnapshotOn, AReloadReadsBackWhileItsRowsComeIn)
{
    const Rows before = records(30000);
    Rows after = before;
    for (size_t r = 300; r < after.size(); r += 700)
        after[r][1].bytes += " herzien";
    Snapshot s(kColumns, GetParam());
    fill(s, before);
    s.reset(kColumns);
    for (int r = 0; r < int(after.size()); ++r) {
        append(s, after[size_t(r)]);
        for (const int back : {0, 200, 400, 800, 1200}) {
            if (r < back)
                break;
            ASSERT_TRUE(holds(s, r - back, after[size_t(r - back)]));
        }
    }
    s.finish();
    expectRows(s, after);
    EXPECT_GT(s.blocksTakenOver(), 0U);
    EXPECT_LT(s.blocksTakenOver(), s.blockCount());
}

// A read abandoned half-way, then another: the rows of the first whole result
// and of the abandoned one must not leak into the last.
TEST_P(SnapshotOn, AResetWhileRowsStillComeStartsAfresh)
{
    const Rows first = records(8000);
    const Rows second = records(8000, 3);
    Snapshot s(kColumns, GetParam());
    fill(s, first);
    s.reset(kColumns);
    for (int r = 0; r < 5000; ++r)
        append(s, second[size_t(r)]);
    s.reset(kColumns);
    s.reset(kColumns);
    Rows third = first;
    third[100][1].bytes = "changed";
    fill(s, third);
    expectRows(s, third);
}

// A result whose last row closes a block finishes while that block (and
// those before it) may still be with the packer: such results, one row
// shorter and one longer, read back exactly, fresh and as a reload of the
// size before, with the packer's thread and without it. The sizes are found
// as the snapshot ends its blocks: those of the first blocks, and the one
// nearest 19,886 generated records.
class SnapshotBlockEnds : public ::testing::TestWithParam<Snapshot::Packing> { };

TEST_P(SnapshotBlockEnds, AResultEndingAroundABlockEndReadsBackExactly)
{
    const Rows rows = generated(20500);
    std::vector<int> ends;
    {
        Snapshot probe(kColumns, GetParam());
        for (int r = 0; r < int(rows.size()); ++r) {
            append(probe, rows[size_t(r)]);
            if (probe.blockCount() > ends.size())
                ends.push_back(r + 1);
        }
        probe.finish();
    }
    ASSERT_GT(ends.size(), 40U);
    std::vector<int> tested(ends.begin(), ends.begin() + 3);
    tested.push_back(*std::min_element(ends.begin(), ends.end(),
                                       [](int a, int b) { return std::abs(a - 19886) < std::abs(b - 19886); }));
    Snapshot reloaded(kColumns, GetParam());
    for (const int end : tested) {
        for (const int size : {end - 1, end, end + 1}) {
            SCOPED_TRACE(size);
            const Rows first(rows.begin(), rows.begin() + size);
            Snapshot fresh(kColumns, GetParam());
            fill(fresh, first);
            expectRows(fresh, first);
            reloaded.reset(kColumns);
            fill(reloaded, first);
            expectRows(reloaded, first);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Packings, SnapshotBlockEnds, kPackings,
                         [](const ::testing::TestParamInfo<Packing>& i) { return nameOf(i.param); });

// A result that goes beyond the snapshot's limit: the cell that would take
// it beyond is refused, the rows before it read back exactly, and the result
// before comes back whole, its blocks still there for a reload to take over.
struct LimitCase {
    const char* name;
    size_t limit;
    std::function<Rows()> rows;
    int rowsAppended; // -1: some, depending on how well the blocks compress
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

Rows withCell(int count, const Cell& cell)
{
    Rows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({{Kind::Integer, digits(uint64_t(i))}, {Kind::Text, "k"}, cell, {Kind::Text, "s"}});
    return rows;
}

class SnapshotLimit : public WithPacking<LimitCase> {
protected:
    const LimitCase& param() const { return std::get<0>(GetParam()); }
    Packing packing() const { return std::get<1>(GetParam()); }
};

TEST_P(SnapshotLimit, TheCellBeyondIsRefusedAndTheResultBeforeComesBack)
{
    const Rows before = concatenated(records(3000, 4), hostile(300));
    const Rows after = param().rows();
    Snapshot s(kColumns, packing());
    fill(s, before);
    s.setLimit(param().limit);
    s.reset(kColumns);
    int appended = 0;
    try {
        for (; appended < int(after.size()); ++appended)
            append(s, after[size_t(appended)]);
        FAIL() << "every row was appended";
    } catch (const Snapshot::TooLarge& e) {
        EXPECT_EQ(e.limitBytes(), param().limit);
    }
    if (param().rowsAppended >= 0) {
        EXPECT_EQ(appended, param().rowsAppended);
    }
    ASSERT_EQ(s.rowCount(), appended);
    for (int r = 0; r < appended; ++r)
        ASSERT_TRUE(holds(s, r, after[size_t(r)]));

    ASSERT_TRUE(s.restorePrevious());
    expectRows(s, before);
    s.setLimit(Snapshot::machineLimit());
    s.reset(kColumns);
    fill(s, before);
    expectRows(s, before);
    EXPECT_EQ(s.blocksTakenOver(), s.blockCount());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SnapshotLimit,
    ::testing::Combine(
        ::testing::Values(LimitCase{"ManySmallRows", size_t(256) << 10, [] { return records(40000); }, -1},
                          LimitCase{"LargeCellsOneAfterAnother", size_t(1) << 20,
                                    [] {
                                        return withCell(10, {Kind::Blob, noise(300000, 1)});
                                    },
                                    3},
                          LimitCase{"ZeroBlobs", size_t(4) << 20,
                                    [] {
                                        return withCell(10, {Kind::Blob, std::string(3000000, '\0')});
                                    },
                                    1},
                          LimitCase{"TheFirstCellAloneBeyond", size_t(1) << 20,
                                    [] {
                                        return withCell(1, {Kind::Text, std::string(size_t(2) << 20, 'x')});
                                    },
                                    0}),
        kPackings),
    caseName<LimitCase>);

// Only a whole result comes back: none after a fresh start, and none after a
// reset that cut a read short. The rows held then stay as they are.
TEST_P(SnapshotOn, OnlyAWholeResultComesBack)
{
    const Rows rows = records(2000);
    Snapshot s(kColumns, GetParam());
    for (int r = 0; r < 1000; ++r)
        append(s, rows[size_t(r)]);
    EXPECT_FALSE(s.restorePrevious());
    EXPECT_EQ(s.rowCount(), 1000);
    s.reset(kColumns);
    for (int r = 0; r < 500; ++r)
        append(s, rows[size_t(r)]);
    EXPECT_FALSE(s.restorePrevious());
    ASSERT_EQ(s.rowCount(), 500);
    EXPECT_TRUE(holds(s, 499, rows[499]));
}

// A result with its own columns, large cells and an empty one comes back as
// it was after a read of other columns stopped; and a result finished since
// is whole, so that the one before it comes back no more.
TEST_P(SnapshotOn, TheResultBeforeComesBackWithItsColumnsAndLargeCells)
{
    const Rows table = concatenated(records(500), largeCells());
    Snapshot s(kColumns, GetParam());
    fill(s, table);
    s.reset({QStringLiteral("Expr1000")});
    s.append(Kind::Integer, "3", 1);
    ASSERT_TRUE(s.restorePrevious());
    EXPECT_EQ(s.columnNames(), kColumns);
    expectRows(s, table);

    s.reset({QStringLiteral("Expr1000")});
    s.finish();
    s.reset(kColumns);
    append(s, table[0]);
    ASSERT_TRUE(s.restorePrevious());
    EXPECT_EQ(s.columnNames(), QStringList{QStringLiteral("Expr1000")});
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_FALSE(s.restorePrevious());
}

TEST_P(SnapshotOn, ColumnsComeWithTheResult)
{
    Snapshot s(kColumns, GetParam());
    fill(s, records(3));
    s.reset({QStringLiteral("Expr1000")});
    s.append(Kind::Integer, "3", 1);
    s.finish();
    EXPECT_EQ(s.columnCount(), 1);
    EXPECT_EQ(s.rowCount(), 1);
    EXPECT_EQ(s.utf8(0, 0), "3");
    EXPECT_EQ(s.columnIndex(QStringLiteral("expr1000")), 0);
}

TEST_P(SnapshotOn, EmptyResultHasColumnsButNoRows)
{
    Snapshot s({QStringLiteral("Id")}, GetParam());
    s.finish();
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_EQ(s.columnIndex(QStringLiteral("ID")), 0);
    EXPECT_EQ(s.columnIndex(QStringLiteral("Stamp")), -1);
}

// The view order: every cell reads by its shown row, the two ways of the
// order undo each other, and rows beyond the order show where they lie.
class SnapshotOrder : public ::testing::TestWithParam<Snapshot::Packing> { };

// Rows in the order of stored rows order, then the rest in stored order.
Rows shownAs(const Rows& rows, const std::vector<int>& order)
{
    Rows shown;
    for (const int r : order)
        shown.push_back(rows[size_t(r)]);
    shown.insert(shown.end(), rows.begin() + std::ptrdiff_t(order.size()), rows.end());
    return shown;
}

TEST_P(SnapshotOrder, CellsReadByShownRowAndTheMapGoesBothWays)
{
    const Rows rows = concatenated(records(6000), largeCells());
    Snapshot s(kColumns, GetParam());
    fill(s, rows);
    EXPECT_FALSE(s.hasOrder());
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(order.size() - 1 - i);
    std::mt19937_64 rnd(3);
    std::shuffle(order.begin() + 100, order.end() - 100, rnd);
    ASSERT_TRUE(s.setOrder(order));
    EXPECT_TRUE(s.hasOrder());
    expectRows(s, shownAs(rows, order));
    for (int shown = 0; shown < s.rowCount(); ++shown) {
        ASSERT_EQ(s.storedRow(shown), order[size_t(shown)]);
        ASSERT_EQ(s.shownRow(s.storedRow(shown)), shown);
    }
    s.clearOrder();
    EXPECT_FALSE(s.hasOrder());
    expectRows(s, rows);
    EXPECT_EQ(s.storedRow(17), 17);
}

// An order of the rows read so far, while more come in: those appended after
// it are shown after the ordered ones, where they are stored.
TEST_P(SnapshotOrder, RowsAppendedAfterTheOrderShowWhereTheyAreStored)
{
    const Rows rows = records(9000);
    Snapshot s(kColumns, GetParam());
    for (size_t r = 0; r < 5000; ++r)
        append(s, rows[r]);
    std::vector<int> order(5000);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int((i * 7919) % order.size());
    ASSERT_TRUE(s.setOrder(order));
    for (size_t r = 5000; r < rows.size(); ++r)
        append(s, rows[r]);
    s.finish();
    expectRows(s, shownAs(rows, order));
    EXPECT_EQ(s.storedRow(8999), 8999);
    EXPECT_EQ(s.shownRow(8999), 8999);
    EXPECT_EQ(s.shownRow(order[10]), 10);
}

// A new result comes without an order; the result before, brought back
// after a read that failed, comes with its own.
TEST_P(SnapshotOrder, AResetDropsTheOrderAndTheResultBeforeBringsItsOwnBack)
{
    const Rows rows = records(4000);
    Snapshot s(kColumns, GetParam());
    fill(s, rows);
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(order.size() - 1 - i);
    ASSERT_TRUE(s.setOrder(order));
    s.reset(kColumns);
    EXPECT_FALSE(s.hasOrder());
    for (size_t r = 0; r < 3000; ++r)
        append(s, rows[r]);
    expectRows(s, Rows(rows.begin(), rows.begin() + 3000));
    ASSERT_TRUE(s.restorePrevious());
    EXPECT_TRUE(s.hasOrder());
    expectRows(s, shownAs(rows, order));
}

INSTANTIATE_TEST_SUITE_P(Packings, SnapshotOrder, kPackings,
                         [](const ::testing::TestParamInfo<Packing>& i) { return nameOf(i.param); });

// An order that is not one of the first rows each once is refused, and the
// order set before stays.
struct BadOrderCase {
    const char* name;
    std::vector<int> order; // of a result of 5 rows
};

void PrintTo(const BadOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class SnapshotBadOrder : public WithPacking<BadOrderCase> {
protected:
    const BadOrderCase& param() const { return std::get<0>(GetParam()); }
    Packing packing() const { return std::get<1>(GetParam()); }
};

TEST_P(SnapshotBadOrder, IsRefusedAndTheOrderBeforeStays)
{
    const Rows rows = records(5);
    Snapshot s(kColumns, packing());
    fill(s, rows);
    const std::vector<int> before{1, 0};
    ASSERT_TRUE(s.setOrder(before));
    EXPECT_FALSE(s.setOrder(param().order));
    expectRows(s, shownAs(rows, before));
    EXPECT_EQ(s.shownRow(0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SnapshotBadOrder,
    ::testing::Combine(::testing::Values(BadOrderCase{"ARowTwice", {0, 1, 1}}, BadOrderCase{"ARowMissing", {0, 2}},
                                         BadOrderCase{"NegativeRow", {-1, 0}},
                                         BadOrderCase{"RowBeyondTheResult", {0, 1, 2, 3, 5}},
                                         BadOrderCase{"MoreRowsThanTheResult", {0, 1, 2, 3, 4, 5}}),
                       kPackings),
    caseName<BadOrderCase>);

// Rows changed in place: a replaced row reads its new cells by its shown
// row, wherever the order shows it, and every other row stays as it came; a
// row marked deleted keeps its cells. Both go with a reset and come back with
// the result they were made to.
std::vector<Snapshot::Cell> cellsOf(const Row& row)
{
    std::vector<Snapshot::Cell> cells;
    for (const Cell& c : row)
        cells.push_back({c.kind, c.bytes});
    return cells;
}

TEST_P(SnapshotOn, AReplacedRowReadsItsNewCellsAndTheOthersStay)
{
    const Rows rows = concatenated(records(6000), largeCells());
    Snapshot s(kColumns, GetParam());
    fill(s, rows);
    const size_t bytes = s.textBytes();
    Rows expected = rows;
    const Row replacement{{Kind::Integer, "3001"},
                          {Kind::Null, ""},
                          {Kind::Text, std::string(CellBlock::kLargeCell + 5, 'r')},
                          {Kind::Blob, std::string("\0\xFF", 2)}};
    ASSERT_TRUE(s.replaceRow(3000, cellsOf(replacement)));
    expected[3000] = replacement;
    expectRows(s, expected);
    EXPECT_EQ(s.textBytes(),
              bytes - 4 + 4 + (CellBlock::kLargeCell + 5) + 2 - rows[3000][1].bytes.size() - rows[3000][2].bytes.size()
                  - rows[3000][3].bytes.size());
    // A large cell replaced by a short one, and the same row twice.
    ASSERT_TRUE(s.replaceRow(6003, cellsOf(records(1, 11)[0])));
    ASSERT_TRUE(s.replaceRow(6003, cellsOf(rows[6004])));
    expected[6003] = rows[6004];
    expectRows(s, expected);

    // With an order, by the row it shows.
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(order.size() - 1 - i);
    ASSERT_TRUE(s.setOrder(order));
    ASSERT_TRUE(s.replaceRow(10, cellsOf(rows[0])));
    expected[size_t(order[10])] = rows[0];
    expectRows(s, shownAs(expected, order));

    // A new result holds the rows as they come.
    s.reset(kColumns);
    fill(s, rows);
    expectRows(s, rows);
}

TEST_P(SnapshotOn, AReplacedRowComesBackWithTheResultBefore)
{
    const Rows rows = records(5000);
    Snapshot s(kColumns, GetParam());
    fill(s, rows);
    Rows expected = rows;
    ASSERT_TRUE(s.replaceRow(4321, cellsOf(rows[7])));
    expected[4321] = rows[7];
    s.setDeleted(12);
    s.reset(kColumns);
    EXPECT_EQ(s.deletedCount(), 0);
    for (int r = 0; r < 4500; ++r)
        append(s, rows[size_t(r)]);
    EXPECT_FALSE(s.isDeleted(12));
    EXPECT_TRUE(holds(s, 4321, rows[4321]));
    ASSERT_TRUE(s.restorePrevious());
    expectRows(s, expected);
    EXPECT_TRUE(s.isDeleted(12));
    EXPECT_EQ(s.deletedCount(), 1);
}

TEST_P(SnapshotOn, AReplacementOfOtherColumnsIsRefusedAndTheRowStays)
{
    const Rows rows = records(100);
    Snapshot s(kColumns, GetParam());
    fill(s, rows);
    const size_t bytes = s.textBytes();
    std::vector<Snapshot::Cell> three = cellsOf(rows[1]);
    three.pop_back();
    EXPECT_FALSE(s.replaceRow(5, three));
    std::vector<Snapshot::Cell> five = cellsOf(rows[1]);
    five.push_back({Kind::Null, {}});
    EXPECT_FALSE(s.replaceRow(5, five));
    std::vector<Snapshot::Cell> badKind = cellsOf(rows[1]);
    badKind[2].kind = Kind(7);
    EXPECT_FALSE(s.replaceRow(5, badKind));
    expectRows(s, rows);
    EXPECT_EQ(s.textBytes(), bytes);
}

TEST_P(SnapshotOn, ARowMarkedDeletedKeepsItsCells)
{
    const Rows rows = records(7000);
    Snapshot s(kColumns, GetParam());
    fill(s, rows);
    EXPECT_EQ(s.deletedCount(), 0);
    EXPECT_FALSE(s.isDeleted(6999));
    s.setDeleted(6999);
    s.setDeleted(3);
    s.setDeleted(3);
    s.setDeleted(4, false);
    EXPECT_TRUE(s.isDeleted(6999));
    EXPECT_TRUE(s.isDeleted(3));
    EXPECT_FALSE(s.isDeleted(4));
    EXPECT_EQ(s.deletedCount(), 2);
    expectRows(s, rows);
    // The mark goes with the row, wherever the order shows it.
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(order.size() - 1 - i);
    ASSERT_TRUE(s.setOrder(order));
    EXPECT_TRUE(s.isDeleted(0));
    EXPECT_TRUE(s.isDeleted(6996));
    EXPECT_FALSE(s.isDeleted(3));
    s.setDeleted(0, false);
    s.clearOrder();
    EXPECT_FALSE(s.isDeleted(6999));
    EXPECT_EQ(s.deletedCount(), 1);
}

TEST_P(SnapshotOn, TextStartIsCutAtACharacterBoundary)
{
    Snapshot s({QStringLiteral("Aantek")}, GetParam());
    const std::string note = "ab\xC3\xA9" + std::string(100000, 'x');
    s.appendText(note.data(), note.size());
    s.appendText("\xEF\xBB\xBFk", 4);
    s.finish();
    EXPECT_EQ(s.textStart(0, 0, 3), QStringLiteral("ab…"));
    EXPECT_EQ(s.textStart(0, 0, 4), QStringLiteral("abé…"));
    EXPECT_EQ(s.text(1, 0), QStringLiteral("\uFEFFk"));
}

INSTANTIATE_TEST_SUITE_P(Packings, SnapshotOn, kPackings,
                         [](const ::testing::TestParamInfo<Packing>& i) { return nameOf(i.param); });

} // namespace
