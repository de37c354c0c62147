// The filter's statements as pure functions: the composition from the rows,
// the count statements made from the memo's lines, the memo's lines
// themselves and the comparison items. No database takes part.

#include "statements/FilterStatements.h"
#include "data/FieldTable.h"
#include "tests/support/FilterBuilder.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using FilterBuilder::filter;

// The first line of every composed statement, and kCount below is the line countStatement puts in
// place of whatever first line it gets.
const QString kSelect = QStringLiteral("SELECT * FROM Kampelorivandra_tab1");
const QString kCount = QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1");

// The table's own four fields, as the browser describes them.
const FieldTable& tableFields()
{
    // Filled once on first use and shared by every case. The cases below show Id taking its values
    // unquoted and Stamp, Aantek and Steekweoorden taking theirs quoted.
    static const FieldTable fields = [] {
        FieldTable f;
        f.fill();
        return f;
    }();
    return fields;
}

// A field descriptor table with one field of the given name and type.
FieldTable oneField(const QString& name, const QString& type)
{
    FieldTable fields;
    fields.resize();
    // The field count is read from row 0, column 2, and the descriptors start at row 1, so a count
    // of 1 covers just the row written here.
    fields.cell(0, 2) = QStringLiteral("1");
    fields.cell(1, FieldTable::kName) = name;
    fields.cell(1, FieldTable::kType) = type;
    return fields;
}

// ---- Composition ------------------------------------------------------------

struct ComposeCase {
    const char* name;
    // Built by filter from condition rows of row number, connector, field, comparison and value,
    // from sort rows of row number, field and direction, and from an optional wildcard.
    FilterStatements::Filter filter;
    QStringList lines;
};

// WHERE ( and the final ) come only when row 1 names a field, and a group's ) and ( come only with
// rows 5 and 9. With row 1 empty, row 2 starts straight with its connector and row 5 with a ).
TEST(Compose, WritesTheStatementLineByLine)
{
    // In the worked example row 1 opens WHERE (, row 2 follows inside that group as a connector
    // line and a condition line, and row 5 writes ), its connector and a new (. Like wraps the
    // value in the % wildcard and doubles its quote, so can't becomes '%can''t%'. The first used
    // sort row writes ORDER BY and then its field and direction.
    const std::vector<ComposeCase> cases{
        {"WorkedExample",
         filter({{1, "", "Steekweoorden", "Like", "oak"},
                 {2, "And", "Id", "Greater than or equal", "10"},
                 {5, "Or", "Aantek", "Like", "can't"}},
                {{1, "Stamp", "Desc"}}),
         {kSelect, "WHERE (", "Steekweoorden like '%oak%'", "And", "Id >= 10", ")", "Or", "(", "Aantek like '%can''t%'",
          ")", "ORDER BY", "Stamp Desc", ";"}},
        {"NothingChosen", filter({}), {kSelect, ";"}},
        {"RowWithoutFieldAddsNothingEvenWithComparisonAndValue",
         filter({{1, "", "", "Equal", "x"}, {2, "And", "", "Like", "y"}}),
         {kSelect, ";"}},
        {"OnlySortRow1", filter({}, {{1, "Id", "Asc"}}), {kSelect, "ORDER BY", "Id Asc", ";"}},
        {"Row1EmptyRow2Used_NoWhereNoClosingBracket",
         filter({{2, "And", "Steekweoorden", "Equal", "a"}}),
         {kSelect, "And", "Steekweoorden = 'a'", ";"}},
        {"Row1EmptyRow5Used",
         filter({{5, "Or", "Stamp", "Equal", "x"}}),
         {kSelect, ")", "Or", "(", "Stamp = 'x'", ";"}},
        {"Rows1And6Row5Empty_NoBracketLinesBetween",
         filter({{1, "", "Steekweoorden", "Equal", "a"}, {6, "Or", "Id", "Greater than", "3"}}),
         {kSelect, "WHERE (", "Steekweoorden = 'a'", "Or", "Id > 3", ")", ";"}},
        {"Rows1And9",
         filter({{1, "", "Stamp", "Smaller", "2024"}, {9, "And", "Id", "Smaller or equal", "7"}}),
         {kSelect, "WHERE (", "Stamp < '2024'", ")", "And", "(", "Id <= 7", ")", ";"}},
        {"ConnectorNotChosenGivesAnEmptyLine",
         filter({{1, "", "Id", "Equal", "1"}, {2, "", "Id", "Not equal", "2"}}),
         {kSelect, "WHERE (", "Id = 1", "", "Id <> 2", ")", ";"}},
        {"NoComparisonChosen_TwoBlanks",
         filter({{1, "", "Steekweoorden", "", "x"}}),
         {kSelect, "WHERE (", "Steekweoorden  'x'", ")", ";"}},
        {"IsNullOnATextFieldKeepsTheQuotedValue",
         filter({{1, "", "Aantek", "Is null", ""}}),
         {kSelect, "WHERE (", "Aantek is null ''", ")", ";"}},
        {"IsNotNullOnIdEndsInABlank",
         filter({{1, "", "Id", "Is not null", ""}}),
         {kSelect, "WHERE (", "Id is not null ", ")", ";"}},
        {"ValueUnchangedButForDoubledQuotes",
         filter({{1, "", "Steekweoorden", "Equal", " it's a 'b', %_; "}}),
         {kSelect, "WHERE (", "Steekweoorden = ' it''s a ''b'', %_; '", ")", ";"}},
        {"CommaInAnIdValueBecomesAPoint",
         filter({{1, "", "Id", "Equal", "12,5"}}),
         {kSelect, "WHERE (", "Id = 12.5", ")", ";"}},
        {"OnlyTheFirstCommaBecomesAPoint",
         filter({{1, "", "Id", "Equal", "1,2,3"}}),
         {kSelect, "WHERE (", "Id = 1.2,3", ")", ";"}},
        {"AtMost100CharactersAfterTheComma",
         filter({{1, "", "Id", "Equal", "7," + QString(100, u'1') + QString(50, u'9')}}),
         {kSelect, "WHERE (", "Id = 7." + QString(100, u'1'), ")", ";"}},
        {"CharactersOutsideTheBasicPlaneCountAsOneAfterTheComma",
         filter({{1, "", "Id", "Equal", "7," + QString(99, u'1') + QStringLiteral("\U0001F600") + "9"}}),
         {kSelect, "WHERE (", "Id = 7." + QString(99, u'1') + QStringLiteral("\U0001F600"), ")", ";"}},
        {"CommaInATextValueStays",
         filter({{1, "", "Stamp", "Greater than", "1,5"}}),
         {kSelect, "WHERE (", "Stamp > '1,5'", ")", ";"}},
        {"LikeOnId_WildcardsWithoutQuotes",
         filter({{1, "", "Id", "Like", "5"}}),
         {kSelect, "WHERE (", "Id like %5%", ")", ";"}},
        {"NotLikeOnATextField",
         filter({{1, "", "Aantek", "Not like", "x"}}),
         {kSelect, "WHERE (", "Aantek not like '%x%'", ")", ";"}},
        {"TheFiltersWildcard",
         filter({{1, "", "Steekweoorden", "Like", "oak"}}, {}, "*"),
         {kSelect, "WHERE (", "Steekweoorden like '*oak*'", ")", ";"}},
        {"EmptyValueOnATextField",
         filter({{1, "", "Steekweoorden", "Equal", ""}}),
         {kSelect, "WHERE (", "Steekweoorden = ''", ")", ";"}},
        {"SortRow1EmptySortRow2Used_NoOrderBy", filter({}, {{2, "Id", "Desc"}}), {kSelect, ",Id Desc", ";"}},
        {"SortRowWithoutDirectionEndsInABlank", filter({}, {{1, "Id", ""}}), {kSelect, "ORDER BY", "Id ", ";"}},
        {"DirectionWithoutSortFieldAddsNothing", filter({}, {{1, "", "Desc"}}), {kSelect, ";"}},
        {"EveryRowAndSortRowUsed_37Lines",
         filter({{1, "", "Id", "Equal", "1"},
                 {2, "And", "Stamp", "Equal", "2"},
                 {3, "Or", "Aantek", "Like", "3"},
                 {4, "Or", "Id", "Not equal", "4"},
                 {5, "And", "Id", "Greater than", "5"},
                 {6, "Or", "Steekweoorden", "Smaller", "6"},
                 {7, "And", "Stamp", "Is null", ""},
                 {8, "And", "Id", "Is not null", ""},
                 {9, "Or", "Aantek", "Not like", "9"},
                 {10, "And", "Id", "Smaller or equal", "10"},
                 {11, "Or", "Steekweoorden", "Greater than or equal", "11"},
                 {12, "And", "Stamp", "Equal", "12"}},
                {{1, "Stamp", "Desc"},
                 {2, "Id", "Asc"},
                 {3, "Aantek", ""},
                 {4, "Steekweoorden", "Desc"},
                 {5, "Id", "Desc"}}),
         {kSelect,
          "WHERE (",
          "Id = 1",
          "And",
          "Stamp = '2'",
          "Or",
          "Aantek like '%3%'",
          "Or",
          "Id <> 4",
          ")",
          "And",
          "(",
          "Id > 5",
          "Or",
          "Steekweoorden < '6'",
          "And",
          "Stamp is null ''",
          "And",
          "Id is not null ",
          ")",
          "Or",
          "(",
          "Aantek not like '%9%'",
          "And",
          "Id <= 10",
          "Or",
          "Steekweoorden >= '11'",
          "And",
          "Stamp = '12'",
          ")",
          "ORDER BY",
          "Stamp Desc",
          ",Id Asc",
          ",Aantek ",
          ",Steekweoorden Desc",
          ",Id Desc",
          ";"}},
    };
    // Without a chosen comparison the line keeps two blanks where the operator would be. Is null
    // and Is not null still append the value part, '' or a lone blank. An unchosen connector
    // yields an empty line. Sort rows after the first start with a comma, and a sort row without a
    // field adds nothing.
    for (const ComposeCase& c : cases) {
        // A failing case is named by SCOPED_TRACE, and the loop goes on to the rest.
        SCOPED_TRACE(c.name);
        // For Id the first comma becomes a point and at most 100 characters are kept after it,
        // each code point counting once, so 7, followed by 150 digits keeps 100. Text fields keep
        // commas, blanks, %, _ and ; and only double their quotes.
        EXPECT_EQ(FilterStatements::compose(c.filter, tableFields()), c.lines);
    }
}

TEST(Compose, TextTypesAreQuotedOthersTakeAPointForTheComma)
{
    // Only the exact type names String, Memo and RichEdit get quotes, with the inner quote
    // doubled. Any other name, even string in small letters, gets the value unquoted with its
    // first comma turned into a point, so 1,5 becomes 1.5.
    const std::vector<std::pair<QString, QString>> cases{
        {"String", "F = 'it''s 1,5'"},     {"Memo", "F = 'it''s 1,5'"}, {"RichEdit", "F = 'it''s 1,5'"},
        {"Autoincrement", "F = it's 1.5"}, {"Integer", "F = it's 1.5"}, {"Double", "F = it's 1.5"},
        {"string", "F = it's 1.5"}, // the type name's case matters
    };
    // One condition whose value holds both a quote and a comma, so each line shows which of the
    // two rules the type selected.
    const FilterStatements::Filter f = filter({{1, "", "F", "Equal", "it's 1,5"}});
    for (const auto& [type, line] : cases) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(FilterStatements::compose(f, oneField("F", type)), (QStringList{kSelect, "WHERE (", line, ")", ";"}));
    }
}

TEST(Compose, AFieldMissingFromTheDescriptorsAddsNoConditionLine)
{
    // The row names Other, which the single descriptor F does not match. The brackets are still
    // written, but no condition line is, even with no comparison chosen.
    EXPECT_EQ(FilterStatements::compose(filter({{1, "", "Other", "", "x"}}), oneField("F", "String")),
              (QStringList{kSelect, "WHERE (", ")", ";"}));
}

TEST(Compose, AnUnreadableFieldCountRaises)
{
    FieldTable fields;
    fields.resize();
    // The field count cell holds a word instead of a number, which compose reports by throwing
    // std::invalid_argument rather than composing.
    fields.cell(0, 2) = QStringLiteral("four");
    EXPECT_THROW(FilterStatements::compose(filter({{1, "", "Id", "Equal", "1"}}), fields), std::invalid_argument);
}

TEST(Compose, OnlyRows5And9OpenALaterGroup)
{
    std::vector<int> opening;
    // Checks every condition row from 1 to kConditionRows. With the twelve rows of the 37-line
    // case, this splits the conditions into groups starting at rows 1, 5 and 9.
    for (int row = 1; row <= FilterStatements::kConditionRows; ++row) {
        if (FilterStatements::opensLaterGroup(row))
            opening.push_back(row);
    }
    EXPECT_EQ(opening, (std::vector<int>{5, 9}));
}

// ---- Comparison items ---------------------------------------------------------

TEST(ComparisonItems, EachLabelIsPaddedSoThatItsOperatorBeginsAtPosition46)
{
    // Eleven items: the first is empty, standing for no comparison chosen. The ten others are
    // labels whose operator starts at index 45, which is position 46 counting from one.
    const QStringList items = FilterStatements::comparisonItems();
    ASSERT_EQ(items.size(), 11);
    EXPECT_EQ(items.first(), QString());
    QStringList operators;
    for (qsizetype i = 1; i < items.size(); ++i) {
        // 46 is index 45 plus one character. 56 leaves room for the longest operator, is not null,
        // whose 11 characters end at index 55.
        EXPECT_GE(items[i].size(), 46) << items[i].toStdString();
        EXPECT_LE(items[i].size(), 56) << items[i].toStdString();
        // Index 44 is blank and index 45 is not, so the padding ends exactly where the operator
        // begins and operatorOf reads from the right place.
        EXPECT_EQ(items[i].at(44), u' ') << items[i].toStdString();
        EXPECT_NE(items[i].at(45), u' ') << items[i].toStdString();
        operators << FilterStatements::operatorOf(items[i]);
    }
    // The operators in item order, which is the order the comparison list offers them.
    EXPECT_EQ(operators, (QStringList{"=", "<>", ">", ">=", "<", "<=", "like", "not like", "is null", "is not null"}));
}

TEST(ComparisonItems, TheOperatorIsAtMost20CharactersFromPosition46)
{
    // operatorOf gives an empty string for the empty item and for Short, which do not reach index
    // 45. Otherwise it reads at most 20 characters from there, so 45 blanks and 30 x's give 20
    // x's.
    EXPECT_EQ(FilterStatements::operatorOf(QString()), QString());
    EXPECT_EQ(FilterStatements::operatorOf(QStringLiteral("Short")), QString());
    EXPECT_EQ(FilterStatements::operatorOf(QString(45, u' ') + QString(30, u'x')), QString(20, u'x'));
}

// ---- Counting ---------------------------------------------------------------

struct LinesCase {
    const char* name;
    QStringList in;
    QStringList out;
};

// Each case's lines through make.
void expectLines(const std::vector<LinesCase>& cases, QStringList (*make)(const QStringList&))
{
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(make(c.in), c.out);
    }
}

TEST(CountStatement, CountsTheComposedConditions)
{
    // countStatement puts kCount in place of the first line, whatever it holds, and copies the
    // rest until a line that, after leading blanks, starts with ORDER BY in capitals. That line
    // and all lines after it become one semicolon line. Without such a line the rest is copied
    // unchanged and no semicolon is added, and an empty memo still yields kCount alone.
    expectLines(
        {
            LinesCase{"WorkedExample_OrderByAndWhatFollowsBecomeASemicolon",
                      {kSelect, "WHERE (", "Steekweoorden like '%oak%'", "And", "Id >= 10", ")", "Or", "(",
                       "Aantek like '%can''t%'", ")", "ORDER BY", "Stamp Desc", ";"},
                      {kCount, "WHERE (", "Steekweoorden like '%oak%'", "And", "Id >= 10", ")", "Or", "(",
                       "Aantek like '%can''t%'", ")", ";"}},
            LinesCase{"NothingChosen", {kSelect, ";"}, {kCount, ";"}},
            LinesCase{"OnlySortRows", {kSelect, "ORDER BY", "Id Asc", ",Stamp Desc", ";"}, {kCount, ";"}},
            LinesCase{"NoSortRows_EveryLineNoFurtherSemicolon",
                      {kSelect, "WHERE (", "Id > 1", ")", ";"},
                      {kCount, "WHERE (", "Id > 1", ")", ";"}},
            LinesCase{"OrderInAValueDoesNotCutTheStatement",
                      {kSelect, "WHERE (", "Steekweoorden like '%BORDERS%'", "Or", "Aantek = 'ORDER BY x'", ")",
                       "ORDER BY", "Id Desc", ";"},
                      {kCount, "WHERE (", "Steekweoorden like '%BORDERS%'", "Or", "Aantek = 'ORDER BY x'", ")", ";"}},
            LinesCase{"OrderByTypedAfterLeadingBlanks",
                      {kSelect, "WHERE Id > 1", "   ORDER BY Id", ";"},
                      {kCount, "WHERE Id > 1", ";"}},
            LinesCase{"OrderByInSmallLettersIsNotFound",
                      {kSelect, "WHERE Id > 1", "order by Id"},
                      {kCount, "WHERE Id > 1", "order by Id"}},
            LinesCase{"FirstLineIgnoredWhateverItHolds",
                      {"SELECT Id FROM Kampelorivandra_tab1 ORDER BY Id", "WHERE Id > 1"},
                      {kCount, "WHERE Id > 1"}},
            LinesCase{"EmptyMemo", {}, {kCount}},
            LinesCase{"OneLineMemo", {kSelect}, {kCount}},
        },
        FilterStatements::countStatement);
}

TEST(CountingStatement, CountsTheStatementAsASubquery)
{
    // countingStatement keeps every line, the first included, between SELECT COUNT(*) FROM ( and )
    // AS Matches. From the end it drops empty and blank lines and strips semicolons and blanks off
    // the last line, dropping that line if nothing is left, as the lone semicolon line shows. A
    // semicolon inside a value stays because it is not at the end.
    expectLines(
        {
            LinesCase{"ClosingSemicolonLineDropped",
                      {kSelect, "WHERE (", "Id > 1", ")", ";"},
                      {"SELECT COUNT(*) FROM (", kSelect, "WHERE (", "Id > 1", ")", ") AS Matches"}},
            LinesCase{"SemicolonsAndBlanksAtTheEndOfTheLastLineDropped",
                      {kSelect + " WHERE Id < 5 ; ;  "},
                      {"SELECT COUNT(*) FROM (", kSelect + " WHERE Id < 5", ") AS Matches"}},
            LinesCase{"EmptyLinesAtTheEndDropped",
                      {kSelect, "ORDER BY Id", ";", "", "  "},
                      {"SELECT COUNT(*) FROM (", kSelect, "ORDER BY Id", ") AS Matches"}},
            LinesCase{"SemicolonInsideAValueStays",
                      {kSelect, "WHERE Steekweoorden = 'a;'"},
                      {"SELECT COUNT(*) FROM (", kSelect, "WHERE Steekweoorden = 'a;'", ") AS Matches"}},
            LinesCase{
                "FirstLineKept",
                {"SELECT Id FROM Kampelorivandra_tab1", "WHERE Id > 1"},
                {"SELECT COUNT(*) FROM (", "SELECT Id FROM Kampelorivandra_tab1", "WHERE Id > 1", ") AS Matches"}},
            LinesCase{"EmptyMemo", {}, {"SELECT COUNT(*) FROM (", ") AS Matches"}},
        },
        FilterStatements::countingStatement);
}

// ---- The memo's lines -----------------------------------------------------------

struct MemoCase {
    const char* name;
    QString text;
    QStringList lines;
};

TEST(MemoLines, SplitAtEveryKindOfLineBreak)
{
    // memoLines splits at a line feed, at a carriage return with or without a line feed, and at
    // the Unicode paragraph and line separators. A break at the very end adds no line, so a lone
    // break is one empty line and empty text has none. Blanks, including the non-breaking blank,
    // are kept as typed.
    const std::vector<MemoCase> cases{MemoCase{"EmptyTextHasNoLines", "", {}},
                                      MemoCase{"OneLine", "a", {"a"}},
                                      MemoCase{"BreakAtTheEndAddsNoLine", "a\nb\n", {"a", "b"}},
                                      MemoCase{"ALoneBreakIsOneEmptyLine", "\n", {""}},
                                      MemoCase{"EmptyLinesInsideStay", "a\n\nb", {"a", "", "b"}},
                                      MemoCase{"CrLfAndCr", "a\r\nb\rc", {"a", "b", "c"}},
                                      MemoCase{"ParagraphSeparatorsOfTheEdit",
                                               QStringLiteral("a") + QChar(QChar::ParagraphSeparator)
                                                   + QStringLiteral("b") + QChar(QChar::LineSeparator)
                                                   + QStringLiteral("c"),
                                               {"a", "b", "c"}},
                                      MemoCase{"BlanksKept", " a \n b", {" a ", " b"}},
                                      MemoCase{"NonBreakingBlankKept",
                                               QStringLiteral("a") + QChar(0xA0) + QStringLiteral("b"),
                                               {QStringLiteral("a") + QChar(0xA0) + QStringLiteral("b")}}};
    for (const MemoCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FilterStatements::memoLines(c.text), c.lines);
    }
}

} // namespace
