// What a workbook cell can hold, how a literal escape is written, the records
// a workbook refuses (named, with no file left), and the sheets that follow
// when one is full.

#include "formats/Workbook.h"
#include "formats/Export.h"
#include "formats/FormatError.h"

#include "tests/support/TableReader.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One case of WorkbookWriter::cellString: name becomes the test's suffix, text goes in and written
// is the exact text expected back.
struct StringCase {
    const char* name;
    std::string_view text;
    std::string_view written;
};

class CellString : public ::testing::TestWithParam<StringCase> { };

TEST_P(CellString, KeepsALiteralEscapeFromBeingRead)
{
    // Traced on the Escape case: "_x0041_" has a lowercase x, four hex digits and a closing
    // underscore, so its leading underscore is written as "_x005F_" and the rest follows as it
    // was. The Two case shows each such run is treated alone. NotHex, TooShort, NoEnd and UpperX
    // each miss one of those parts and come back unchanged. LowerHex shows that hex digits of
    // either case count.
    EXPECT_EQ(WorkbookWriter::cellString(GetParam().text), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, CellString,
    ::testing::Values(StringCase{"Plain", "oak tree", "oak tree"}, StringCase{"Escape", "_x0041_", "_x005F_x0041_"},
                      StringCase{"LowerHex", "a_x00ff_b", "a_x005F_x00ff_b"},
                      StringCase{"Two", "_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
                      StringCase{"NotHex", "_x00zz_", "_x00zz_"}, StringCase{"TooShort", "_x004_", "_x004_"},
                      StringCase{"NoEnd", "_x0041", "_x0041"}, StringCase{"UpperX", "_X0041_", "_X0041_"}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });

// fits says whether unfitBecause should give an empty reason for text.
struct FitCase {
    const char* name;
    std::string text;
    bool fits;
};

class CellFit : public ::testing::TestWithParam<FitCase> { };

TEST_P(CellFit, IsJudgedInUtf16UnitsAndValidUtf8)
{
    // An empty reason means the text can go into a cell. Any other reason is a refusal.
    EXPECT_EQ(WorkbookWriter::unfitBecause(GetParam().text).empty(), GetParam().fits);
}

// Builds texts near the cell limit for the cases below.
std::string repeated(std::string_view piece, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The limit is traced in UTF-16 units: 32767 'a' fit and 32768 don't. AccentsCountOnce is 65534
// bytes yet fits, so bytes aren't what is counted. 16384 emoji make 32768 units and fail, while
// 16383 emoji plus 'a' make exactly 32767. A NUL, and each broken, overlong or surrogate sequence,
// is refused even in a text of two or three bytes.
INSTANTIATE_TEST_SUITE_P(Texts, CellFit,
                         ::testing::Values(FitCase{"Empty", "", true}, FitCase{"Full", std::string(32767, 'a'), true},
                                           FitCase{"OneTooMany", std::string(32768, 'a'), false},
                                           FitCase{"AccentsCountOnce", repeated("\xC3\xA9", 32767), true},
                                           // Each emoji is two UTF-16 units though one code point.
                                           FitCase{"EmojiCountTwice", repeated("\xF0\x9F\x98\x80", 16384), false},
                                           FitCase{"EmojiJustFit", repeated("\xF0\x9F\x98\x80", 16383) + "a", true},
                                           FitCase{"Nul", std::string("a\0b", 3), false},
                                           FitCase{"CutSequence", "a\xC3", false},
                                           FitCase{"LoneContinuation", "a\x80", false},
                                           FitCase{"Overlong", "\xC0\xAF", false},
                                           FitCase{"Surrogate", "\xED\xA0\x80", false}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// Rows of Id and one text each.
class TextRows : public TableSource {
public:
    // Each text becomes one record whose Id is its position counted from 1.
    explicit TextRows(std::vector<std::string> texts)
        : texts_(std::move(texts))
    {
    }
    std::vector<std::string> columns() override { return {"Id", "Aantek"}; }
    // The count is known before any row is read.
    std::optional<long long> rowCount() override { return (long long)texts_.size(); }
    bool next(std::vector<TableCell>& cells) override
    {
        // at_ counts the records already handed out. Reaching the size ends the table.
        if (at_ == texts_.size())
            return false;
        // The Id text lives in a member rather than a local, so it still exists after next
        // returns. The cell marked true is the Id, which the workbook test below reads back as a
        // number.
        id_ = std::to_string(at_ + 1);
        cells = {TableCell{id_, true}, TableCell{texts_[at_], false}};
        ++at_;
        return true;
    }

private:
    std::vector<std::string> texts_;
    size_t at_ = 0;
    std::string id_;
};

// Records 2, 4 and 6 hold texts a cell refuses: one unit over the limit, a NUL, and a byte that is
// never valid UTF-8. The error must list all three Ids rather than stop at the first, and its
// message must count them.
TEST(Workbook, TextsItCannotHoldNameTheirRecordsAndLeaveNoFile)
{
    QTemporaryDir dir;
    TextRows rows({"fine", std::string(32768, 'a'), "fine", std::string("a\0b", 3), "fine", "\xFF"});
    Export::Options options;
    options.form = Export::Form::Workbook;
    try {
        Export::writeTable((dir.path() + QStringLiteral("/book.xlsx")).toStdString(), options, rows);
        ADD_FAILURE() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.kind(), FormatError::Kind::Unfit);
        EXPECT_EQ(e.unfitRecords(), (std::vector<std::string>{"2", "4", "6"}));
        EXPECT_NE(std::string(e.what()).find("3 records"), std::string::npos) << e.what();
    }
    // Hidden files are listed too, so a temporary file left behind would fail this.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(Workbook, RowsBeyondASheetGoOnOnTheNextWithTheHeaderAgain)
{
    QTemporaryDir dir;
    TextRows rows({"a", "b", "c", "d", "e"});
    Export::Options options;
    options.form = Export::Form::Workbook;
    options.sheetRows = 3; // the header and two records a sheet
    const QString path = dir.path() + QStringLiteral("/book.xlsx");
    Export::writeTable(path.toStdString(), options, rows);
    QString error;
    const QJsonArray sheets = TableReader::workbook(path, &error);
    // Five records at two a sheet give sheets of 2, 2 and 1 records, hence three sheets.
    ASSERT_EQ(sheets.size(), 3) << error.toStdString();
    const QJsonArray header{"Id", "Aantek"};
    const std::vector<QJsonArray> expected = {
        {header, QJsonArray{1.0, "a"}, QJsonArray{2.0, "b"}},
        {header, QJsonArray{3.0, "c"}, QJsonArray{4.0, "d"}},
        {header, QJsonArray{5.0, "e"}},
    };
    // Later sheets take the first title followed by a space and their number.
    const QStringList titles = {QStringLiteral("Records"), QStringLiteral("Records 2"), QStringLiteral("Records 3")};
    for (qsizetype i = 0; i < 3; ++i) {
        const QJsonObject sheet = sheets[i].toObject();
        EXPECT_EQ(sheet[QLatin1String("title")].toString(), titles[i]);
        EXPECT_EQ(sheet[QLatin1String("rows")].toArray(), expected[size_t(i)]) << "sheet " << i;
        // Every sheet, not only the first, freezes its own header row.
        EXPECT_EQ(sheet[QLatin1String("frozen")].toString(), QStringLiteral("A2"));
    }
}

} // namespace
