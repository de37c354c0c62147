// The snapshot's cell storage, across the sizes where its memory changes kind.

#include "data/engine/Snapshot.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Fills a snapshot of two columns with rows of generated text and checks every
// cell afterwards, so that growing, remapping and shrinking lose nothing.
void fillAndCheck(Snapshot& s, int rows, size_t cellSize)
{
    for (int r = 0; r < rows; ++r) {
        const std::string text = std::to_string(r) + std::string(cellSize, char('a' + r % 26));
        s.appendText(text.data(), text.size());
        if (r % 7 == 0)
            s.appendNull();
        else
            s.appendText("", 0);
    }
    s.finish();
    ASSERT_EQ(s.rowCount(), rows);
    for (int r = 0; r < rows; ++r) {
        const std::string expected = std::to_string(r) + std::string(cellSize, char('a' + r % 26));
        ASSERT_EQ(s.utf8(r, 0), expected) << "row " << r;
        ASSERT_EQ(s.isNull(r, 1), r % 7 == 0) << "row " << r;
        ASSERT_TRUE(s.utf8(r, 1).empty());
    }
}

struct SizeCase {
    const char* name;
    int rows;
    size_t cellSize;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SnapshotSizes : public ::testing::TestWithParam<SizeCase> { };

TEST_P(SnapshotSizes, EveryCellReadsBackAfterGrowthAndReuse)
{
    Snapshot s({QStringLiteral("a"), QStringLiteral("b")});
    fillAndCheck(s, GetParam().rows, GetParam().cellSize);
    // Reused for a smaller and then a larger result.
    s.reset({QStringLiteral("a"), QStringLiteral("b")});
    fillAndCheck(s, GetParam().rows / 3 + 1, GetParam().cellSize / 2);
    s.reset({QStringLiteral("a"), QStringLiteral("b")});
    fillAndCheck(s, GetParam().rows * 2, GetParam().cellSize);
    // The largest fill came last, so no room of an earlier one is kept.
    EXPECT_LE(s.memoryBytes(), s.textBytes() + size_t(s.rowCount()) * 2 * sizeof(uint64_t) + 4096 * 4);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SnapshotSizes,
                         ::testing::Values(SizeCase{"Tiny", 3, 1}, SizeCase{"AroundAMebibyte", 40, 30000},
                                           SizeCase{"ManySmallCells", 200000, 8}, SizeCase{"FewHugeCells", 3, 3000000}),
                         [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

// A narrow result after a large one keeps the large one's memory, so that the
// next large fill writes into pages that are there already; the large fill
// after it reads back whole, also after the room was lent to the system.
TEST(Snapshot, ANarrowResultKeepsTheRoomOfTheLargeOneBefore)
{
    Snapshot s({QStringLiteral("a"), QStringLiteral("b")});
    fillAndCheck(s, 300000, 40);
    const size_t large = s.memoryBytes();
    s.reset({QStringLiteral("a"), QStringLiteral("b")});
    fillAndCheck(s, 10, 40);
    EXPECT_EQ(s.memoryBytes(), large);
    s.reset({QStringLiteral("a"), QStringLiteral("b")});
    fillAndCheck(s, 300000, 40);
    EXPECT_EQ(s.memoryBytes(), large);
}

TEST(Snapshot, EmptyResultHasColumnsButNoRows)
{
    Snapshot s({QStringLiteral("Id")});
    s.finish();
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_EQ(s.columnIndex(QStringLiteral("ID")), 0);
    EXPECT_EQ(s.columnIndex(QStringLiteral("Stamp")), -1);
}

} // namespace
