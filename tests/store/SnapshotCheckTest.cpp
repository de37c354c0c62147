// The snapshot's invariant checks: a sound snapshot passes them at every step
// of its life, and each kind of damage that a fault in the store could do is
// found and named.

#include "store/Snapshot.h"
#include "tests/store/SnapshotProbe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Kind = Snapshot::Kind;
using Packing = Snapshot::Packing;
using Impl = SnapshotProbe::Impl;

// Four columns, so each record below is four appends; the death test's "of 4" and the replaced-row
// damage both rest on this width.
const QStringList kColumns{QStringLiteral("Id"), QStringLiteral("Steekweoorden"), QStringLiteral("Aantek"),
                           QStringLiteral("Stamp")};

// Builds row i: Id is i+1, and keywords and notes vary with i through products taken modulo, so
// neighbouring rows differ. For i = 2 the keywords are "offerte 15838" (2 × 7919) and the notes
// end in 209458 (2 × 104729).
void appendRecord(Snapshot& s, int i)
{
    const std::string id = std::to_string(i + 1);
    const std::string keywords = "offerte " + std::to_string((i * 7919) % 100000);
    const std::string notes = "G:\\Archief\\brief_" + std::to_string(i) + ".pdf\r\nhttps://example.org/doc/"
        + std::to_string((i * 104729) % 1000000);
    s.append(Kind::Integer, id.data(), id.size());
    s.append(Kind::Text, keywords.data(), keywords.size());
    s.append(Kind::Text, notes.data(), notes.size());
    s.appendText("20240101_120000", 15);
}

// A result of many blocks, one large cell among them, finished.
void fill(Snapshot& s, int rows)
{
    for (int i = 0; i < rows; ++i) {
        // Row rows/2 (4500 of 9000, 6000 of 12000) holds a 100 KiB text instead of a record. The
        // continue keeps the row count at rows, and this cell is what the LargeCellsShifted damage
        // moves.
        if (i == rows / 2) {
            const std::string large(size_t(100) << 10, 'n');
            s.appendText("0", 1);
            s.appendText("groot", 5);
            s.appendText(large.data(), large.size());
            s.appendNull();
            continue;
        }
        appendRecord(s, i);
    }
    // Every damage case is planted into a finished snapshot, not one still taking rows.
    s.finish();
}

std::string nameOf(Packing packing)
{
    return packing == Packing::OnThread ? "OnThread" : "OnCaller";
}

class SnapshotChecks : public ::testing::TestWithParam<Packing> { };

// Through filling, reading while rows come in, reloads that take over
// blocks, a failed read and its restore, an order: every step checks sound.
TEST_P(SnapshotChecks, ASoundSnapshotPassesAtEveryStep)
{
    // checkInvariants gives an empty string while the snapshot is sound, and otherwise a
    // description that begins with the kind of fault.
    Snapshot s(kColumns, GetParam());
    EXPECT_EQ(s.checkInvariants(), "");
    for (int i = 0; i < 9000; ++i) {
        appendRecord(s, i);
        // Checks at rows 0, 1500 and so on up to 7500. At i = 3000, row 1500 must read "1501",
        // which may already sit in a closed block while rows still come in.
        if (i % 1500 == 0) {
            ASSERT_EQ(s.checkInvariants(), "") << "after row " << i;
            ASSERT_EQ(s.utf8(i / 2, 0), std::to_string(i / 2 + 1));
        }
    }
    s.finish();
    ASSERT_GT(s.blockCount(), 5U);
    EXPECT_EQ(s.checkInvariants(), "");
    s.reset(kColumns);
    EXPECT_EQ(s.checkInvariants(), "");
    // These rows equal the first 9000 records except at row 4500, so blocks before it can be taken
    // over, and blocksTakenOver must show that.
    fill(s, 9000);
    EXPECT_GT(s.blocksTakenOver(), 0U);
    EXPECT_EQ(s.checkInvariants(), "");
    s.reset(kColumns);
    // Ids 4 to 4003 are appended without finish, so the read stays unfinished and restorePrevious
    // brings back the finished result before it.
    for (int i = 0; i < 4000; ++i)
        appendRecord(s, i + 3);
    EXPECT_EQ(s.checkInvariants(), "");
    ASSERT_TRUE(s.restorePrevious());
    EXPECT_EQ(s.checkInvariants(), "");
    // Reverses the rows: of 9000, shown row 0 is stored row 8999.
    std::vector<int> order(size_t(s.rowCount()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(order.size() - 1 - i);
    ASSERT_TRUE(s.setOrder(order));
    EXPECT_EQ(s.checkInvariants(), "");
}

INSTANTIATE_TEST_SUITE_P(Packings, SnapshotChecks, ::testing::Values(Packing::OnThread, Packing::OnCaller),
                         [](const ::testing::TestParamInfo<Packing>& i) { return nameOf(i.param); });

// In the test build the snapshot checks itself as it goes: damage stops it at
// its next operation, naming the fault.
TEST(SnapshotChecks, ADamagedSnapshotStopsAtItsNextOperation)
{
#ifdef QT_NO_DEBUG
    GTEST_SKIP() << "a build without assertions does not check as it goes";
#else
    // The threadsafe style re-runs the test binary for the dying child instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Snapshot s(kColumns, Packing::OnCaller);
    fill(s, 3000);
    s.reset(kColumns);
    appendRecord(s, 0);
    // cellInRow_ set to 9, plus the appended null, gives the 10 cells the message names; the
    // pattern must match the check's text.
    EXPECT_DEATH(
        {
            SnapshotProbe::of(s).cellInRow_ = 9;
            s.appendNull();
        },
        "row count: the row being filled has 10 cells of 4");
#endif
}

// Damage planted in a sound, finished snapshot of many blocks: the check
// names its kind first.
struct DamageCase {
    const char* name;
    // Applied to the impl of a sound, finished snapshot.
    std::function<void(Impl&)> plant;
    // Matched as a prefix of the fault string.
    const char* reported; // the start of the fault's description
};

// Lets gtest print the case by its name instead of the bytes of its std::function.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class SnapshotDamage : public ::testing::TestWithParam<std::tuple<DamageCase, Packing>> { };

TEST_P(SnapshotDamage, IsFoundAndNamed)
{
    const DamageCase& damage = std::get<0>(GetParam());
    Snapshot s(kColumns, std::get<1>(GetParam()));
    // More than six blocks, so the block indices 0 to 4 that the damages use all exist.
    fill(s, 12000);
    ASSERT_GT(s.blockCount(), 6U);
    ASSERT_EQ(s.checkInvariants(), "");
    damage.plant(SnapshotProbe::of(s));
    const std::string fault = s.checkInvariants();
    // rfind with position 0 is true only when the fault begins with the expected kind; the full
    // fault is printed on failure.
    EXPECT_EQ(fault.rfind(damage.reported, 0), 0U) << fault;
}

// A byte in the middle of a block's compressed bytes, flipped.
void tear(Impl& d, size_t block)
{
    // A block marked stored is refused. The ASSERT only returns from tear, and gtest still records
    // the failure.
    const Impl::Block& b = d.blocks_[block];
    ASSERT_FALSE(b.stored);
    // XOR with a nonzero value always changes the byte halfway through the block's packed bytes.
    const_cast<char*>(d.arena_.at(b.place))[b.packedSize / 2] ^= 0x5A;
}

// Combine runs each of the 13 damages with both packings, 26 tests in all.
INSTANTIATE_TEST_SUITE_P(
    Damages, SnapshotDamage,
    ::testing::Combine(
        ::testing::Values(
            DamageCase{"ABlockStartingARowLate", [](Impl& d) { d.blocks_[3].firstRow += 1; }, "block offset"},
            DamageCase{"ABlockStartingWhereTheOneBeforeDoes",
                       [](Impl& d) { d.blocks_[3].firstRow = d.blocks_[2].firstRow; }, "block offset"},
            DamageCase{"AFirstBlockNotAtRowZero", [](Impl& d) { d.blocks_[0].firstRow = 1; }, "block offset"},
            DamageCase{"ABlockBeyondItsChunk", [](Impl& d) { d.blocks_[2].place.offset += uint32_t(8) << 20; },
                       "block offset"},
            DamageCase{"LargeCellsShifted", [](Impl& d) { d.blocks_[d.blocks_.size() - 1].largeStart += 1; },
                       "block offset"},
            DamageCase{"ATornPackedWord", [](Impl& d) { tear(d, 4); }, "packed word"},
            DamageCase{"APackedSizeCutShort", [](Impl& d) { d.blocks_[1].packedSize -= 3; }, "packed word"},
            DamageCase{"TheRowCountOneHigh", [](Impl& d) { ++d.rows_; }, "row count"},
            DamageCase{"TheRowCountOneLow", [](Impl& d) { --d.rows_; }, "row count"},
            DamageCase{"ABlockLeftPending", [](Impl& d) { d.blocks_[2].pending = true; }, "pending block"},
            DamageCase{"AReplacedRowOfTooFewCells",
                       [](Impl& d) {
                           // A replacement of one cell in a result of four columns.
                           d.changes_.replaced[5] = Impl::Replaced{{Kind::Text}, {"x"}};
                       },
                       "changed row"},
            DamageCase{"TheDeletedRowsMiscounted",
                       [](Impl& d) {
                           // Two rows are marked deleted while the count says one.
                           d.changes_.deleted = {false, true, true};
                           d.changes_.deletedCount = 1;
                       },
                       "changed row"},
            DamageCase{"TheViewOrderTorn",
                       [](Impl& d) {
                           // shown is not the inverse of order: order puts stored row 1 at shown
                           // row 0, so shown[1] would have to be 0.
                           d.order_.order = {1, 0};
                           d.order_.shown = {1, 1};
                       },
                       "view order"}),
        ::testing::Values(Packing::OnThread, Packing::OnCaller)),
    [](const ::testing::TestParamInfo<std::tuple<DamageCase, Packing>>& i) {
        // Gives test names such as TheRowCountOneLow_OnCaller.
        return std::string(std::get<0>(i.param).name) + "_" + nameOf(std::get<1>(i.param));
    });

} // namespace
