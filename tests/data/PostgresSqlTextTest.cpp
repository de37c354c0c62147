// How the server engine reads a statement's text before sending it: where a
// statement ends (quotes, comments and dollar quotes hide semicolons; a
// backslash in '...' escapes nothing), its first word, and the names in it.

#include "data/postgres/PostgresSqlText.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One statementCount case: the name names the generated test, sql is the text read, and count is
// the expected None, One or Several.
struct CountCase {
    const char* name;
    const char* sql;
    PostgresSqlText::Count count;
};

// gtest uses this to print a case by its name alone, instead of dumping the struct's bytes when a
// test fails.
void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class StatementCount : public ::testing::TestWithParam<CountCase> { };

TEST_P(StatementCount, FindsWhereStatementsEnd)
{
    const CountCase& c = GetParam();
    // The SQL is added to the failure output because the case name alone does not show the exact
    // text counted.
    EXPECT_EQ(PostgresSqlText(c.sql).statementCount(), c.count) << c.sql;
}

using C = PostgresSqlText::Count;
// Count tells only none, one or several: empty statements between semicolons count as nothing (";
// ;SELECT 1" is One). 'a\' closes at its second quote, so "; DROP TABLE t" is a second statement,
// while in E'a\'; still' the backslash hides the quote and the semicolon. $1 and a$b open no
// dollar quote, so their semicolons end statements. A semicolon inside unclosed brackets ends
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementCount,
    ::testing::Values(CountCase{"Empty", "", C::None}, CountCase{"OnlyBlanksAndSemicolons", " ;\r\n ; ", C::None},
                      CountCase{"OnlyComments", "-- nothing\r\n/* at /* all */ */", C::None},
                      CountCase{"One", "SELECT 1", C::One}, CountCase{"OneWithSemicolons", "SELECT 1 ;\r\n;", C::One},
                      CountCase{"OneAfterEmptyOnes", "; ;SELECT 1", C::One},
                      CountCase{"Two", "SELECT 1; SELECT 2", C::Several},
                      CountCase{"SecondAfterLineBreaks", "SELECT 1\r\n;\r\nDROP TABLE t", C::Several},
                      CountCase{"SemicolonInLiteral", "SELECT ';' FROM t", C::One},
                      CountCase{"DoubledQuoteInLiteral", "SELECT 'it''s; here'", C::One},
                      CountCase{"BackslashEndsNothingInLiteral", "SELECT 'a\\'; DROP TABLE t", C::Several},
                      CountCase{"BackslashEscapesInEscapeLiteral", "SELECT E'a\\'; still' FROM t", C::One},
                      CountCase{"SemicolonInQuotedName", "SELECT \"a;b\" FROM t", C::One},
                      CountCase{"SemicolonInLineComment", "SELECT 1 -- ; DROP TABLE t", C::One},
                      CountCase{"StatementAfterLineComment", "SELECT 1 -- x\n; DROP TABLE t", C::Several},
                      CountCase{"SemicolonInNestedComment", "SELECT /* a /* b */ ; */ 1", C::One},
                      CountCase{"SemicolonInDollarQuote", "SELECT $$;$$", C::One},
                      CountCase{"SemicolonInTaggedDollarQuote", "SELECT $x$ $$ ; $x$", C::One},
                      CountCase{"ParameterIsNoQuote", "SELECT $1; SELECT 2", C::Several},
                      CountCase{"DollarInsideAWord", "SELECT a$b; SELECT 2", C::Several},
                      CountCase{"UnicodeLiteral", "SELECT U&'d\\0061t;a'", C::One},
                      CountCase{"SemicolonInsideBrackets", "SELECT COUNT(*) FROM (SELECT 1; DELETE FROM t)", C::One},
                      CountCase{"SecondAfterBrackets", "SELECT (1); DELETE FROM t", C::Several}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// firstWord skips brackets, comments and leading semicolons and returns the word in lower case;
// text that starts with a literal, or empty text, gives a null QString.
TEST(PostgresSqlText, FirstWordInSmallLettersAfterBrackets)
{
    EXPECT_EQ(PostgresSqlText("SELECT 1").firstWord(), QStringLiteral("select"));
    EXPECT_EQ(PostgresSqlText("((Select 1))").firstWord(), QStringLiteral("select"));
    EXPECT_EQ(PostgresSqlText("/* c */ VALUES (1)").firstWord(), QStringLiteral("values"));
    EXPECT_EQ(PostgresSqlText(";WITH x AS (SELECT 1) DELETE FROM t").firstWord(), QStringLiteral("with"));
    EXPECT_EQ(PostgresSqlText("'select'").firstWord(), QString());
    EXPECT_EQ(PostgresSqlText("").firstWord(), QString());
}

// The name lookups are keyed by the lower-case form. A word in the 'as count' literal or after --
// is no name, and only the first spelling of a repeated name is kept ("Id", not the later one
// inside MAX).
TEST(PostgresSqlText, NamesAsTheStatementSpellsThem)
{
    const PostgresSqlText text("SELECT Id AS Nummer, count(*), \"Mixed Name\", MAX(Id) AS max, Stamp -- stamp\r\n"
                               "FROM Kampelorivandra_tab1 WHERE aantek LIKE 'as count'");
    EXPECT_EQ(text.spellingOf(QStringLiteral("nummer")), QStringLiteral("Nummer"));
    EXPECT_EQ(text.spellingOf(QStringLiteral("id")), QStringLiteral("Id")) << "the first spelling counts";
    EXPECT_EQ(text.spellingOf(QStringLiteral("steekweoorden")), QString());
    EXPECT_TRUE(text.isAlias(QStringLiteral("nummer")));
    EXPECT_TRUE(text.isAlias(QStringLiteral("max")));
    EXPECT_FALSE(text.isAlias(QStringLiteral("count"))) << "words in a literal are no names";
    EXPECT_FALSE(text.isAlias(QStringLiteral("id")));
    // count appears only as a function call, so it is called but not named; "Mixed Name" is quoted
    // and matches only with its exact letter case, while the unquoted Stamp matches "stamp".
    EXPECT_TRUE(text.isCalled(QStringLiteral("count")));
    EXPECT_FALSE(text.isNamed(QStringLiteral("count")));
    EXPECT_TRUE(text.isNamed(QStringLiteral("Mixed Name")));
    EXPECT_FALSE(text.isNamed(QStringLiteral("mixed name"))) << "a quoted name keeps its letter case";
    EXPECT_TRUE(text.isNamed(QStringLiteral("stamp")));
}

} // namespace
