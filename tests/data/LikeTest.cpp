// The case-insensitive LIKE that the connection uses, on its own and in SQL.

#include "data/Connection.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "data/UnicodeLike.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

namespace {

struct LikeCase {
    const char* name;
    const char* pattern;
    const char* text;
    bool matches;
};

void PrintTo(const LikeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Like : public ::testing::TestWithParam<LikeCase> {};

TEST_P(Like, Matches)
{
    const LikeCase& c = GetParam();
    EXPECT_EQ(UnicodeLike::match(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Like,
    ::testing::Values(
        LikeCase{"AsciiCaseFolds", "%OAK%", "old oak tree", true},
        LikeCase{"PlainContainsMiss", "%pine%", "old oak tree", false},
        LikeCase{"UmlautFolds", "%ÄRGER%", "kein ärger hier", true},
        LikeCase{"AcuteFolds", "%café%", "CAFÉ 't Hoekje", true},
        LikeCase{"GreekFolds", "%ΣΟΦΙΑ%", "σοφια", true},
        LikeCase{"AccentIsNotIgnored", "%cafe%", "café", false},
        LikeCase{"KelvinSignFoldsToK", "%k%", "\u212A", true},
        LikeCase{"EmptyPatternMatchesEmptyOnly", "", "", true},
        LikeCase{"EmptyPatternMissesText", "", "a", false},
        LikeCase{"PercentsMatchEmpty", "%%", "", true},
        LikeCase{"UnderscoreIsOneCharacter", "a_c", "abc", true},
        LikeCase{"UnderscoreIsOneCodePoint", "a_c", "aäc", true},
        LikeCase{"UnderscoreNeedsACharacter", "a_c", "ac", false},
        LikeCase{"AnchoredStart", "ab%", "abc", true},
        LikeCase{"AnchoredStartMiss", "ab%", "cab", false},
        LikeCase{"AnchoredEnd", "%bc", "abc", true},
        LikeCase{"AnchoredEndMiss", "%bc", "bca", false},
        LikeCase{"WholeTextOnly", "abc", "abcd", false},
        LikeCase{"BacktracksOverStars", "%a%b%c%", "xxaxxbxxc", true},
        LikeCase{"BacktrackMiss", "%a%b%c%", "xxcxxbxxa", false},
        LikeCase{"BlanksArePartOfThePattern", "% oak %", "oak", false},
        LikeCase{"QuoteInPattern", "%can't%", "I can't", true},
        LikeCase{"LineBreaksInText", "%two%", "one\r\ntwo\r\nthree", true},
        LikeCase{"DigitsOfANumber", "%5%", "1500", true}),
    [](const ::testing::TestParamInfo<LikeCase>& info) { return std::string(info.param.name); });

TEST(LikeEscape, EscapedWildcardsAreLiteral)
{
    EXPECT_TRUE(UnicodeLike::match("100!%", "100%", U'!'));
    EXPECT_FALSE(UnicodeLike::match("100!%", "1000", U'!'));
    EXPECT_TRUE(UnicodeLike::match("a!_c", "a_c", U'!'));
    EXPECT_FALSE(UnicodeLike::match("a!_c", "abc", U'!'));
}

TEST(LikeInSql, TheConnectionsLikeFoldsEveryLetterAndKeepsNull)
{
    TempDatabase db;
    db.insert({QStringLiteral("Ärger im Büro"), {}, {}});
    db.insert({QStringLiteral("ÉCOLE"), QStringLiteral("line one\r\nÜBER two"), {}});
    db.insert({{}, {}, {}});
    Connection con;
    con.setConnectionString(TKampelorivandraDatF1::connectionStringFor(db.exePath()));
    Query q(con);
    struct Case {
        const char* where;
        const char* count;
    } cases[] = {
        {"Steekweoorden like '%ärger%'", "1"},
        {"Steekweoorden LIKE '%école%'", "1"},
        {"Aantek like '%über%'", "1"},
        {"Steekweoorden not like '%ÄRGER%'", "1"},
        {"Steekweoorden like '%'", "2"},
        {"Steekweoorden like '%x%' ESCAPE '!'", "0"},
    };
    for (const Case& c : cases) {
        Statements::reload(q, {QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1 WHERE ") +
                               QString::fromUtf8(c.where)});
        EXPECT_EQ(q.fieldByName(QStringLiteral("Expr1000")), QString::fromLatin1(c.count)) << c.where;
    }
}

} // namespace
