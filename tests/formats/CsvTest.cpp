// The two forms of CSV field by field, the separator each locale gets, and
// what comes of texts that a spreadsheet would run.

#include "formats/Csv.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// When text is std::nullopt there is no value at all, which is not the same as an empty text. The
// name becomes the suffix of the generated test's name.
struct FieldCase {
    const char* name;
    Csv::Form form;
    char separator;
    std::optional<std::string_view> text;
    std::string_view written;
};

class CsvField : public ::testing::TestWithParam<FieldCase> { };

// Each case appends one field to an empty string, so out holds exactly what the field adds.
TEST_P(CsvField, IsWrittenAsTheFormWants)
{
    const FieldCase& c = GetParam();
    std::string out;
    Csv::appendField(out, c.text, c.form, c.separator);
    EXPECT_EQ(out, c.written);
}

// Short names keep each case on one line of the table below.
constexpr Csv::Form kSheet = Csv::Form::Spreadsheet;
constexpr Csv::Form kPlain = Csv::Form::Plain;

// In Plain form, an empty text is written as "" so a reader can tell it from a missing value, and
// formulas stay as they are. In Spreadsheet form, an empty text is written as nothing, and a text
// starting with =, +, -, @, tab or CR gets an apostrophe in front. Quoting is then applied to the
// prefixed text: "=HYPERLINK("x")" becomes "'=HYPERLINK(""x"")" inside quotes, and "\rx" is quoted
// because of its CR. Only the separator in use forces quotes, so with ';' the text "a,b" stays
// bare.
INSTANTIATE_TEST_SUITE_P(
    Fields, CsvField,
    ::testing::Values(FieldCase{"PlainNullIsNothing", kPlain, ',', std::nullopt, ""},
                      FieldCase{"PlainEmptyTextIsQuoted", kPlain, ',', "", "\"\""},
                      FieldCase{"PlainWordAsIs", kPlain, ',', "oak", "oak"},
                      FieldCase{"PlainCommaQuoted", kPlain, ',', "a,b", "\"a,b\""},
                      FieldCase{"PlainQuoteDoubled", kPlain, ',', "say \"hi\"", "\"say \"\"hi\"\"\""},
                      FieldCase{"PlainLineFeedQuoted", kPlain, ',', "a\nb", "\"a\nb\""},
                      FieldCase{"PlainLoneCarriageReturnQuoted", kPlain, ',', "a\rb", "\"a\rb\""},
                      FieldCase{"PlainFormulaUntouched", kPlain, ',', "=1+1", "=1+1"},
                      FieldCase{"PlainSemicolonNotQuoted", kPlain, ',', "a;b", "a;b"},
                      FieldCase{"SheetNullIsNothing", kSheet, ',', std::nullopt, ""},
                      FieldCase{"SheetEmptyTextIsNothing", kSheet, ',', "", ""},
                      FieldCase{"SheetEquals", kSheet, ',', "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                      FieldCase{"SheetPlus", kSheet, ',', "+1", "'+1"},
                      FieldCase{"SheetMinus", kSheet, ',', "-2", "'-2"},
                      FieldCase{"SheetAt", kSheet, ',', "@SUM(A1)", "'@SUM(A1)"},
                      FieldCase{"SheetTab", kSheet, ',', "\tx", "'\tx"},
                      FieldCase{"SheetCarriageReturn", kSheet, ',', "\rx", "\"'\rx\""},
                      FieldCase{"SheetFormulaInsideUntouched", kSheet, ',', "a=b", "a=b"},
                      FieldCase{"SheetApostropheUntouched", kSheet, ',', "'quoted", "'quoted"},
                      FieldCase{"SheetSemicolonQuotedWhereSeparator", kSheet, ';', "a;b", "\"a;b\""},
                      FieldCase{"SheetCommaNotQuotedBesideSemicolon", kSheet, ';', "a,b", "a,b"},
                      FieldCase{"SheetCommaQuotedWhereSeparator", kSheet, ',', "a,b", "\"a,b\""}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

struct LocaleCase {
    const char* name;
    QLocale::Language language;
    QLocale::Territory territory;
    char separator;
};

class SpreadsheetSeparator : public ::testing::TestWithParam<LocaleCase> { };

// German in Switzerland expects a comma while German in Germany expects a semicolon, so the choice
// follows the whole locale and not its language alone.
TEST_P(SpreadsheetSeparator, IsSemicolonWhereTheDecimalSeparatorIsAComma)
{
    const LocaleCase& c = GetParam();
    EXPECT_EQ(Csv::spreadsheetSeparator(QLocale(c.language, c.territory)), c.separator);
}

INSTANTIATE_TEST_SUITE_P(Locales, SpreadsheetSeparator,
                         ::testing::Values(LocaleCase{"English", QLocale::English, QLocale::UnitedStates, ','},
                                           LocaleCase{"Dutch", QLocale::Dutch, QLocale::Netherlands, ';'},
                                           LocaleCase{"German", QLocale::German, QLocale::Germany, ';'},
                                           LocaleCase{"Japanese", QLocale::Japanese, QLocale::Japan, ','},
                                           LocaleCase{"SwissGerman", QLocale::German, QLocale::Switzerland, ','}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// A missing field is written as nothing and an empty one as "". Lines end in CR LF and no byte
// order mark comes first.
TEST(CsvWriter, PlainRowsEndInCarriageReturnLineFeedWithoutByteOrderMark)
{
    std::ostringstream out;
    Csv::Writer writer(out, "t.csv", Csv::Form::Plain);
    writer.header({"Id", "Note"});
    const std::vector<std::optional<std::string_view>> row = {"1", std::nullopt};
    writer.row(row);
    const std::vector<std::optional<std::string_view>> second = {"2", ""};
    writer.row(second);
    writer.finish();
    EXPECT_EQ(out.str(), "Id,Note\r\n1,\r\n2,\"\"\r\n");
}

// The file opens with the UTF-8 byte order mark EF BB BF. The text "=a;b" gets its apostrophe and
// is then quoted, because ';' is the separator here.
TEST(CsvWriter, SpreadsheetFileStartsWithByteOrderMarkAndUsesItsSeparator)
{
    std::ostringstream out;
    Csv::Writer writer(out, "t.csv", Csv::Form::Spreadsheet, ';');
    writer.header({"Id", "Note"});
    const std::vector<TableCell> row = {{"1", true}, {"=a;b", false}};
    writer.row(row);
    writer.finish();
    EXPECT_EQ(out.str(), "\xEF\xBB\xBFId;Note\r\n1;\"'=a;b\"\r\n");
}

// The stream fails before anything is written. header sits outside EXPECT_THROW, so it must not
// throw, and the error has to come from finish.
TEST(CsvWriter, FailingStreamRaisesTarget)
{
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    Csv::Writer writer(out, "t.csv", Csv::Form::Plain);
    writer.header({"Id"});
    EXPECT_THROW(writer.finish(), std::runtime_error);
}

} // namespace
