// The order in which the grid shows rows sorted by a column: text as the
// user's language orders it (accents and letter case after the letters, the
// digits of numbers by value), the root collation where the locale names no
// language, the Id by number, the time stamp as written, empty and NULL last
// in both directions, equal rows in the order read; and the same order on
// many rows, sorted in blocks on several threads, as one comparison gives.

#include "session/RowSorter.h"
#include "store/Snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Compare = RowSorter::Compare;
using Value = std::optional<std::string>;

// A result of one column holding values, in that order.
std::unique_ptr<Snapshot> columnOf(const std::vector<Value>& values)
{
    // The one column is named V, so every sort key in these tests names column 0. A std::nullopt
    // is appended as NULL and an empty string as text, which keeps the two apart for the cases
    // that put empty before NULL.
    auto rows = std::make_unique<Snapshot>(QStringList{QStringLiteral("V")}, Snapshot::Packing::OnCaller);
    for (const Value& v : values) {
        if (v)
            rows->appendText(v->data(), v->size());
        else
            rows->appendNull();
    }
    // Every value is appended before finish is called, and only then is the snapshot handed to a
    // sorter.
    rows->finish();
    return rows;
}

// Maps the row numbers the sorter returns back to the values read, so the check compares values
// rather than indices. at throws on a row number past the input, so such an order fails the test
// instead of reading past the vector. For values {"b", "a"} and order {1, 0} it gives {"a", "b"}.
std::vector<Value> inOrder(const std::vector<Value>& values, const std::vector<uint32_t>& order)
{
    std::vector<Value> out;
    out.reserve(order.size());
    for (const uint32_t row : order)
        out.push_back(values.at(row));
    return out;
}

// Quotes text and writes NULL bare, each followed by a blank. A failing comparison then prints
// both lists readably, and an empty string shows as two quotes, never confused with NULL.
std::string show(const std::vector<Value>& values)
{
    std::string s;
    for (const Value& v : values)
        s += (v ? "\"" + *v + "\"" : std::string("NULL")) + " ";
    return s;
}

struct OrderCase {
    const char* name;
    std::string locale; // as the environment names it
    Compare compare;
    // Descending reverses the order of the values but, as the empty and NULL cases show, not the
    // place of empty and NULL, which stay last.
    bool descending;
    std::vector<Value> values;
    std::vector<Value> expected;
};

// Lets GoogleTest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class Orders : public ::testing::TestWithParam<OrderCase> { };

TEST_P(Orders, AsTheUserReadsThem)
{
    const OrderCase& c = GetParam();
    const std::unique_ptr<Snapshot> rows = columnOf(c.values);
    // The environment's locale name goes through collationLocale first, so each case checks that
    // mapping and the collation together.
    const RowSorter sorter(RowSorter::collationLocale(c.locale));
    // One key on column 0. order gives no value when the sort was stopped, so ASSERT_TRUE ends the
    // test before the optional is dereferenced.
    const std::optional<std::vector<uint32_t>> order = sorter.order(*rows, {{0, c.compare, c.descending}});
    ASSERT_TRUE(order);
    EXPECT_EQ(show(inOrder(c.values, *order)), show(c.expected));
}

// Values built on it agree in their first 40 letters, so the LongValues and LongStamps cases are
// decided only by what follows them.
const std::string k40(40, 'a'); // longer than any short key

// The name generator turns each case's name into the test's name, so names must stay unique and be
// valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, Orders,
    ::testing::Values(
        OrderCase{"LettersBeforeAccents", "C", Compare::Collated, false, {"apple", "äpfel"}, {"äpfel", "apple"}},
        OrderCase{"LettersBeforeCase",
                  "C",
                  Compare::Collated,
                  false,
                  {"Banana", "apple", "banana", "Apple"},
                  {"apple", "Apple", "banana", "Banana"}},
        OrderCase{"AccentsBeforeCase",
                  "en_US.UTF-8",
                  Compare::Collated,
                  false,
                  {"résumé", "Resume", "resume"},
                  {"resume", "Resume", "résumé"}},
        OrderCase{"DigitsByValue",
                  "C",
                  Compare::Collated,
                  false,
                  {"item 10", "item 9", "item 1", "item 100"},
                  {"item 1", "item 9", "item 10", "item 100"}},
        OrderCase{"DigitsByValueDescending",
                  "C",
                  Compare::Collated,
                  true,
                  {"item 10", "item 9", "item 100"},
                  {"item 100", "item 10", "item 9"}},
        // Code points would put every capital before every small letter.
        OrderCase{"RootCollationForC", "C", Compare::Collated, false, {"c", "B", "a", "D"}, {"a", "B", "c", "D"}},
        OrderCase{"RootCollationForCUtf8", "C.UTF-8", Compare::Collated, false, {"b", "Z", "a"}, {"a", "b", "Z"}},
        OrderCase{"RootCollationForPosix", "POSIX", Compare::Collated, false, {"b", "Z", "a"}, {"a", "b", "Z"}},
        OrderCase{"SwedishAUmlautAfterZ", "sv_SE.UTF-8", Compare::Collated, false, {"ä", "z", "a"}, {"a", "z", "ä"}},
        OrderCase{"GermanAUmlautWithA", "de_DE.UTF-8", Compare::Collated, false, {"z", "ä", "b"}, {"ä", "b", "z"}},
        OrderCase{"EmptyThenNullLastAscending",
                  "C",
                  Compare::Collated,
                  false,
                  {std::nullopt, "b", "", "a"},
                  {"a", "b", "", std::nullopt}},
        OrderCase{"EmptyThenNullLastDescending",
                  "C",
                  Compare::Collated,
                  true,
                  {std::nullopt, "b", "", "a"},
                  {"b", "a", "", std::nullopt}},
        OrderCase{"IdByNumber", "C", Compare::Number, false, {"10", "9", "100", "-1"}, {"-1", "9", "10", "100"}},
        OrderCase{"IdByNumberDescending",
                  "C",
                  Compare::Number,
                  true,
                  {"10", std::nullopt, "9", "100"},
                  {"100", "10", "9", std::nullopt}},
        OrderCase{"StampAsWritten",
                  "C",
                  Compare::Bytes,
                  false,
                  {"20261218_101500", "", "20250101_000000", "20261218_091500"},
                  {"20250101_000000", "20261218_091500", "20261218_101500", ""}},
        // Equal in their first letters beyond a short key: the whole values decide.
        OrderCase{"LongValuesByTheirEnd",
                  "C",
                  Compare::Collated,
                  false,
                  {k40 + "c", k40 + "B", k40 + "b", k40},
                  {k40, k40 + "b", k40 + "B", k40 + "c"}},
        OrderCase{"LongValuesByTheirEndDescending",
                  "C",
                  Compare::Collated,
                  true,
                  {k40 + "b", k40 + "c", k40, std::nullopt, k40 + "B"},
                  {k40 + "c", k40 + "B", k40 + "b", k40, std::nullopt}},
        OrderCase{"LongStampsByTheirEnd",
                  "C",
                  Compare::Bytes,
                  true,
                  {k40 + "1", k40 + "3", k40 + "2"},
                  {k40 + "3", k40 + "2", k40 + "1"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// A locale name as the environment gives it, and the name collationLocale is expected to return
// for it. An empty expected name stands for the root collation.
struct LocaleCase {
    const char* posix;
    const char* icu;
};

void PrintTo(const LocaleCase& c, std::ostream* os)
{
    *os << c.posix << " as " << c.icu;
}

class Locales : public ::testing::TestWithParam<LocaleCase> { };

TEST_P(Locales, NameTheLanguageOrTheRoot)
{
    // Only language and territory survive: the codeset after the point and the modifier after the
    // at sign are dropped, so sv_SE.UTF-8@x gives sv_SE. C, POSIX, C.UTF-8 and the empty name all
    // give the empty name of the root collation.
    EXPECT_EQ(RowSorter::collationLocale(GetParam().posix), GetParam().icu);
}

INSTANTIATE_TEST_SUITE_P(Names, Locales,
                         ::testing::Values(LocaleCase{"C", ""}, LocaleCase{"POSIX", ""}, LocaleCase{"C.UTF-8", ""},
                                           LocaleCase{"", ""}, LocaleCase{"de_DE.UTF-8", "de_DE"},
                                           LocaleCase{"nl_BE@euro", "nl_BE"}, LocaleCase{"sv_SE.UTF-8@x", "sv_SE"}));

TEST(RowSorter, EqualRowsKeepTheOrderReadInBothDirections)
{
    // Rows 0 to 4 hold x, y, x, X, x; the three equal x rows test that ties keep the order read.
    const std::unique_ptr<Snapshot> rows = columnOf({"x", "y", "x", "X", "x"});
    const RowSorter sorter("");
    // Ascending puts the small x rows 0, 2, 4 first, in the order read, then the capital X of row
    // 3 (case after the letter), then the y of row 1.
    EXPECT_EQ(sorter.order(*rows, {{0, Compare::Collated, false}}), (std::vector<uint32_t>{0, 2, 4, 3, 1}));
    // Descending reverses the groups, giving y, then X, then x, but the x rows stay 0, 2, 4 rather
    // than being reversed.
    EXPECT_EQ(sorter.order(*rows, {{0, Compare::Collated, true}}), (std::vector<uint32_t>{1, 3, 0, 2, 4}));
}

TEST(RowSorter, ALaterKeyOrdersRowsEqualInTheFirst)
{
    // Two columns: 0 holds the Id text and 1 the words, so the keys below name the words first and
    // the Id second.
    auto rows = std::make_unique<Snapshot>(QStringList{QStringLiteral("Id"), QStringLiteral("Steekweoorden")},
                                           Snapshot::Packing::OnCaller);
    const std::vector<std::pair<std::string, std::string>> records{
        {"1", "oak"}, {"2", "elm"}, {"3", "oak"}, {"10", "elm"}, {"4", std::string(30, 'o') + "k"}};
    for (const auto& [id, words] : records) {
        rows->appendText(id.data(), id.size());
        rows->appendText(words.data(), words.size());
    }
    rows->finish();
    const RowSorter sorter("");
    // Words ascending give elm (rows 1 and 3), then oak (rows 0 and 2), then row 4. The Id
    // descending by number orders each pair, 10 before 2 and 3 before 1, giving 3, 1, 2, 0, 4.
    EXPECT_EQ(sorter.order(*rows, {{1, Compare::Collated, false}, {0, Compare::Number, true}}),
              (std::vector<uint32_t>{3, 1, 2, 0, 4}));
    // With both directions turned: row 4 first, then oak, then elm, each pair by Id ascending,
    // giving 4, 0, 2, 1, 3.
    EXPECT_EQ(sorter.order(*rows, {{1, Compare::Collated, true}, {0, Compare::Number, false}}),
              (std::vector<uint32_t>{4, 0, 2, 1, 3}));
}

TEST(RowSorter, WithoutKeysTheRowsStayAsRead)
{
    const std::unique_ptr<Snapshot> rows = columnOf({"b", "a"});
    // An empty key list returns every row number in the order read rather than no value.
    EXPECT_EQ(RowSorter("").order(*rows, {}), (std::vector<uint32_t>{0, 1}));
}

TEST(RowSorter, StopsWhenTheProgressSaysSo)
{
    std::vector<Value> values;
    values.reserve(20000);
    // Twenty thousand rows holding 97 distinct values, enough for the sorter to report progress
    // more than once.
    for (int i = 0; i < 20000; ++i)
        values.emplace_back(std::to_string(i % 97));
    const std::unique_ptr<Snapshot> rows = columnOf(values);
    int calls = 0;
    const std::optional<std::vector<uint32_t>> order
        = RowSorter("").order(*rows, {{0, Compare::Collated, false}}, [&calls](int) { return ++calls < 2; });
    EXPECT_FALSE(order);
    // Exactly two calls: after the callback says stop, the sorter neither calls it again nor
    // returns an order.
    EXPECT_EQ(calls, 2);
}

// Many rows, in many blocks: the order is the one that comparing the values
// pairwise gives, equal values in the order read.
TEST(RowSorter, ManyRowsInTheOrderOfOneComparison)
{
    // The words cover accents, letter case, digits, ß against ss, two scripts outside Latin and
    // the 40-letter prefix. Each gets a number from 0 to 49 below, so many values repeat exactly
    // and the ties test stability. The empty word still gets a blank and a number, so it yields a
    // value starting with a blank, not an empty one.
    const std::vector<std::string> words{"Öl",      "oak",   "Oak",     "élan",    "elan",  "item 9",
                                         "item 10", "Zebra", "zebra",   "äpfel",   "apple", "",
                                         "ß",       "ss",    k40 + "x", k40 + "X", "日本",  "中文"};
    // The fixed seed makes the 30000 values the same on each run, so a failure can be rerun.
    std::mt19937 random(7);
    std::vector<Value> values;
    values.reserve(30000);
    for (int i = 0; i < 30000; ++i) {
        // pick ranges from 0 to words.size(); the one value past the last word stands for NULL,
        // about one row in nineteen.
        const size_t pick = random() % (words.size() + 1);
        values.emplace_back(pick == words.size() ? Value() : Value(words[pick] + " " + std::to_string(random() % 50)));
    }
    const std::unique_ptr<Snapshot> rows = columnOf(values);
    // A German collation; the expected order below uses this same sorter's collate, so both sides
    // compare alike.
    const RowSorter sorter("de_DE");
    const std::optional<std::vector<uint32_t>> order = sorter.order(*rows, {{0, Compare::Collated, false}});
    ASSERT_TRUE(order);

    std::vector<uint32_t> expected(values.size());
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint32_t(i);
    // Rank 0 for text, 1 for empty and 2 for NULL, so empty and then NULL come last, as in the
    // order cases.
    const auto rank = [](const Value& v) { return !v ? 2 : v->empty() ? 1 : 0; };
    std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
        const Value& x = values[a];
        const Value& y = values[b];
        if (rank(x) != rank(y))
            return rank(x) < rank(y);
        // Within text, a collate result below zero decides. Empty rows compare as equal to each
        // other, as do NULL rows, so stable_sort keeps each in the order read.
        return rank(x) == 0 && sorter.collate(*x, *y) < 0;
    });
    // The sorter's order must match this single stable comparison sort row for row, including
    // which of several equal rows comes first.
    EXPECT_EQ(*order, expected);
}

} // namespace
