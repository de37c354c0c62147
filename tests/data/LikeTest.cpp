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

class Like : public ::testing::TestWithParam<LikeCase> { };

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
        LikeCase{"AcuteFolds", "%café%", "CAFÉ 't Hoekje", true}, LikeCase{"GreekFolds", "%ΣΟΦΙΑ%", "σοφια", true},
        LikeCase{"AccentIsNotIgnored", "%cafe%", "café", false}, LikeCase{"KelvinSignFoldsToK", "%k%", "\u212A", true},
        LikeCase{"EmptyPatternMatchesEmptyOnly", "", "", true}, LikeCase{"EmptyPatternMissesText", "", "a", false},
        LikeCase{"PercentsMatchEmpty", "%%", "", true}, LikeCase{"UnderscoreIsOneCharacter", "a_c", "abc", true},
        LikeCase{"UnderscoreIsOneCodePoint", "a_c", "aäc", true},
        LikeCase{"UnderscoreNeedsACharacter", "a_c", "ac", false}, LikeCase{"AnchoredStart", "ab%", "abc", true},
        LikeCase{"AnchoredStartMiss", "ab%", "cab", false}, LikeCase{"AnchoredEnd", "%bc", "abc", true},
        LikeCase{"AnchoredEndMiss", "%bc", "bca", false}, LikeCase{"WholeTextOnly", "abc", "abcd", false},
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
        {"Steekweoorden like '%ärger%'", "1"}, {"Steekweoorden LIKE '%école%'", "1"},
        {"Aantek like '%über%'", "1"},         {"Steekweoorden not like '%ÄRGER%'", "1"},
        {"Steekweoorden like '%'", "2"},       {"Steekweoorden like '%x%' ESCAPE '!'", "0"},
    };
    for (const Case& c : cases) {
        Statements::reload(
            q, {QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1 WHERE ") + QString::fromUtf8(c.where)});
        EXPECT_EQ(q.fieldByName(QStringLiteral("Expr1000")), QString::fromLatin1(c.count)) << c.where;
    }
}

// LIKE and NOT LIKE as statements use them, on the engine under test: every
// letter folds, '%' is any run and '_' one character, a backslash is itself;
// '=' stays exact. Where the server's letters fold otherwise than the file's,
// the case says so.
struct SqlLikeCase {
    const char* name;
    const char* text;
    const char* pattern;
    bool inFile;   // whether it matches in a database file
    bool onServer; // whether it matches on a database server
};

TEST(LikeInSql, FoldsLettersTakesBackslashesAsThemselvesAndKeepsEqualsExact)
{
    const SqlLikeCase cases[] = {
        {"AsciiFolds", "Old OAK tree", "%oak%", true, true},
        {"UmlautFolds", "kein ÄRGER", "%ärger%", true, true},
        {"AcuteFolds", "CAFÉ 't Hoekje", "café%", true, true},
        {"FinalSigma", "ΣΟΦΙΑΣ", "σοφιας", true, true},
        {"LongS", "\u017Fon", "SON", true, true},
        {"MicroSign", "5 \u00B5m", "5 \u03BCM", true, true},
        {"CapitalSharpS", "STRA\u1E9EE", "straße", true, true},
        {"KelvinSign", "5 \u212A", "5 k", true, true},
        {"DottedCapitalI", "\u0130stanbul", "istanbul", false, true},
        {"DotlessI", "\u0131rmak", "IRMAK", false, true},
        {"NoFoldingIntoTwoLetters", "straße", "strasse", false, false},
        {"AccentsCount", "café", "cafe", false, false},
        {"BackslashIsItself", "C:\\dir\\file.pdf", "%:\\DIR\\%", true, true},
        {"BackslashBeforePercentIsItself", "a\\xyz", "a\\%", true, true},
        {"BackslashEscapesNoPercent", "a%", "a\\%", false, false},
        {"BackslashEscapesNoUnderscore", "a_", "a\\_", false, false},
        {"TwoBackslashes", "a\\\\b", "a\\\\b", true, true},
        {"PercentIsAnyRun", "abc", "a%c", true, true},
        {"PercentMatchesNothing", "", "%", true, true},
        {"UnderscoreIsOneLetter", "aäc", "a_c", true, true},
        {"UnderscoreIsOneEmoji", "😀", "_", true, true},
        {"UnderscoreNeedsALetter", "ac", "a_c", false, false},
        {"WholeTextOnly", "abcd", "abc", false, false},
        {"QuoteInPattern", "I can't", "%CAN'T%", true, true},
        {"LineBreaks", "one\r\nTWO", "%two", true, true},
    };
    TempDatabase db;
    for (const SqlLikeCase& c : cases)
        db.insert({QString::fromUtf8(c.text), {}, {}});
    db.insert({{}, {}, {}});
    Connection con;
    con.setConnectionString(TKampelorivandraDatF1::connectionStringFor(db.exePath()));
    Query q(con);
    auto count = [&](int id, const QString& condition) {
        Statements::reload(q,
                           {QStringLiteral("SELECT COUNT(*) AS n FROM Kampelorivandra_tab1 WHERE Id = %1 AND %2")
                                .arg(id)
                                .arg(condition)});
        return q.fieldByName(QStringLiteral("n")).toInt();
    };
    const bool onServer = db.kind() == TempDatabase::Kind::Server;
    int id = 0;
    for (const SqlLikeCase& c : cases) {
        ++id;
        const QString pattern = Statements::quoted(QString::fromUtf8(c.pattern));
        const int expected = (onServer ? c.onServer : c.inFile) ? 1 : 0;
        EXPECT_EQ(count(id, QStringLiteral("Steekweoorden LIKE ") + pattern), expected) << c.name;
        EXPECT_EQ(count(id, QStringLiteral("Steekweoorden not like ") + pattern), 1 - expected) << c.name;
    }
    EXPECT_EQ(count(++id, QStringLiteral("(Steekweoorden LIKE '%' OR Steekweoorden NOT LIKE '%')")), 0)
        << "NULL matches neither";
    EXPECT_EQ(count(1, QStringLiteral("Steekweoorden = 'old oak tree'")), 0) << "= is exact";
    EXPECT_EQ(count(1, QStringLiteral("Steekweoorden = 'Old OAK tree'")), 1);
}

} // namespace
