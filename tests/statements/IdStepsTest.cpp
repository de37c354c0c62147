// The statements of a read in steps by Id, as pure functions: each step is
// the statement with its conditions and order as they are and the step's range
// of Id added, whatever the searched text holds. No database takes part.

#include "statements/IdSteps.h"
#include "statements/FullTable.h"
#include "statements/SearchStatement.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint64 kSmallest = std::numeric_limits<qint64>::min();
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

struct StepCase {
    const char* name;
    const char* search; // nullptr for the full table
    qint64 first, last;
    const char* step;
};

class Step : public ::testing::TestWithParam<StepCase> { };

TEST_P(Step, IsTheStatementWithItsRangeOfId)
{
    const StepCase& c = GetParam();
    const Query::IdSteps steps
        = c.search == nullptr ? Statements::fullTableSteps() : SearchStatement::steps(QString::fromUtf8(c.search));
    EXPECT_EQ(steps.range(c.first, c.last), QString::fromUtf8(c.step));
    EXPECT_EQ(steps.table, QStringLiteral("Kampelorivandra_tab1"));
    EXPECT_EQ(steps.firstIdFrom(c.first),
              QStringLiteral("SELECT min(Id) FROM Kampelorivandra_tab1 WHERE Id >= ") + QString::number(c.first));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Step,
    ::testing::Values(
        StepCase{"FullTable", nullptr, 1, 4096,
                 "SELECT * FROM Kampelorivandra_tab1 WHERE Id >= 1 AND Id <= 4096 ORDER BY  Id"},
        StepCase{"FullTableAtTheEnds", nullptr, kSmallest, kLargest,
                 "SELECT * FROM Kampelorivandra_tab1 WHERE Id >= -9223372036854775808 AND Id <= 9223372036854775807 "
                 "ORDER BY  Id"},
        StepCase{"Search", "oak", 4097, 36864,
                 "SELECT * FROM Kampelorivandra_tab1  WHERE  (Steekweoorden like  '%oak%' OR Aantek like  '%oak%' OR "
                 "Stamp like  '%oak%') AND Id >= 4097 AND Id <= 36864 ORDER BY  Id"},
        // Markers, quotes and SQL in the text stay text inside the quotes;
        // the range comes after them untouched.
        StepCase{"SearchWithMarkers", "%1 %2 %3", 5, 9,
                 "SELECT * FROM Kampelorivandra_tab1  WHERE  (Steekweoorden like  '%%1 %2 %3%' OR Aantek like  "
                 "'%%1 %2 %3%' OR Stamp like  '%%1 %2 %3%') AND Id >= 5 AND Id <= 9 ORDER BY  Id"},
        StepCase{"SearchWithQuotesAndSql", "x') OR 1=1 --", 1, 2,
                 "SELECT * FROM Kampelorivandra_tab1  WHERE  (Steekweoorden like  '%x'') OR 1=1 --%' OR Aantek like  "
                 "'%x'') OR 1=1 --%' OR Stamp like  '%x'') OR 1=1 --%') AND Id >= 1 AND Id <= 2 ORDER BY  Id"},
        StepCase{"SearchForNothing", "", -3, -1,
                 "SELECT * FROM Kampelorivandra_tab1  WHERE  (Steekweoorden like  '%%' OR Aantek like  '%%' OR Stamp "
                 "like  '%%') AND Id >= -3 AND Id <= -1 ORDER BY  Id"}),
    [](const auto& info) { return std::string(info.param.name); });

// The statements read as one stay as they were.
TEST(WholeStatements, StayAsTheyWere)
{
    EXPECT_EQ(Statements::kFullTable, QStringLiteral("SELECT * FROM Kampelorivandra_tab1 ORDER BY  Id"));
    EXPECT_EQ(SearchStatement::forText(QStringLiteral("%2")),
              QStringLiteral("SELECT * FROM Kampelorivandra_tab1  WHERE  Steekweoorden like  '%%2%' OR Aantek like  "
                             "'%%2%' OR Stamp like  '%%2%'"));
}

} // namespace
