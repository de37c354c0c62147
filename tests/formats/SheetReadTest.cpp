// Reading sheets back: the two forms of CSV (byte-order mark, separator from
// the header, quoted line breaks, NULL apart from "" in the plain form), a
// broken quote named by its line; a workbook's shared and inline strings and
// escapes; the header's columns in any case, an unknown one refused; Ids kept,
// numbered when absent, refused when no number or given twice; a text that
// cannot be stored; hostile workbooks (a zip bomb, a document type that
// would expand entities). Every refusal names the line or row and why.

#include "copy/CopyError.h"
#include "formats/Export.h"
#include "formats/SheetReader.h"
#include "formats/SheetSource.h"
#include "formats/WorkbookReader.h"

#include "tests/formats/HostileRows.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>

// How a failed comparison shows a value: its kind and its integer or bytes.
void PrintTo(const CellValue& v, std::ostream* os)
{
    // Any kind other than Null and Integer is shown as its bytes in quotes, so a failed comparison
    // tells an empty text ("") apart from NULL.
    if (v.kind == CellValue::Kind::Null)
        *os << "NULL";
    else if (v.kind == CellValue::Kind::Integer)
        *os << v.integer;
    else
        *os << '"' << v.bytes << '"';
}

namespace {

using namespace std::string_literals;
using Fields = std::vector<std::optional<std::string>>;

// One CSV form case: rows holds each row's fields, where nullopt is a field with no characters at
// all; lines holds the line each row starts on; byteOrderMark and separator are what the reader
// must report after reading.
struct CsvCase {
    const char* name;
    std::string bytes;
    std::vector<Fields> rows;
    std::vector<std::int64_t> lines;
    bool byteOrderMark;
    char separator;
};

class CsvRead : public ::testing::TestWithParam<CsvCase> { };

// Rows are taken until next returns false. The mark and separator are checked only after that, so
// a reader may settle them while reading the header.
TEST_P(CsvRead, GivesTheFieldsAndTheirLines)
{
    std::istringstream in(GetParam().bytes);
    CsvReader reader(in, "in.csv");
    CsvReader::Row row;
    std::vector<Fields> rows;
    std::vector<std::int64_t> lines;
    while (reader.next(row)) {
        rows.push_back(row.fields);
        lines.push_back(row.line);
    }
    EXPECT_EQ(rows, GetParam().rows);
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(reader.byteOrderMark(), GetParam().byteOrderMark);
    EXPECT_EQ(reader.separator(), GetParam().separator);
}

// Lets the cases write null beside text in a Fields list; a "" written next to it stays an empty
// text.
const std::nullopt_t null = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Forms, CsvRead,
    ::testing::Values(
        CsvCase{
            "PlainNullApartFromEmpty", "a,b,c\r\n,\"\",x\r\n", {{"a", "b", "c"}, {null, "", "x"}}, {1, 2}, false, ','},
        CsvCase{"SpreadsheetSemicolon",
                "\xEF\xBB\xBF"
                "Id;Aantek\r\n1;a,b\r\n",
                {{"Id", "Aantek"}, {"1", "a,b"}},
                {1, 2},
                true,
                ';'},
        CsvCase{"Tab", "Id\tAantek\n7\tx;y\n", {{"Id", "Aantek"}, {"7", "x;y"}}, {1, 2}, false, '\t'},
        CsvCase{"QuotedSeparatorInHeaderIsNoSeparator",
                "\"a;b\",c\r\n1,2\r\n",
                {{"a;b", "c"}, {"1", "2"}},
                {1, 2},
                false,
                ','},
        CsvCase{"QuotedLineBreaksCountLines",
                "a,b\r\n\"one\r\ntwo\",\"x\ny\rz\"\r\nlast,\"\"\"q\"\"\"\r\n",
                {{"a", "b"}, {"one\r\ntwo", "x\ny\rz"}, {"last", "\"q\""}},
                {1, 2, 6},
                false,
                ','},
        CsvCase{"BlankLinesAreNoRows", "a\n\n\r\nb\n\n", {{"a"}, {"b"}}, {1, 4}, false, ','},
        CsvCase{"LoneCarriageReturnsEndLines", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}, {1, 2}, false, ','},
        CsvCase{"NoLineEndAtTheEnd", "a,b\n1,", {{"a", "b"}, {"1", null}}, {1, 2}, false, ','},
        CsvCase{"QuoteInsideAnUnquotedFieldIsText", "a\n5\" screen\n", {{"a"}, {"5\" screen"}}, {1, 2}, false, ','},
        CsvCase{"Empty", "", {}, {}, false, ','}),
    [](const ::testing::TestParamInfo<CsvCase>& info) { return std::string(info.param.name); });

// named is a part that the refusal message must contain, not the whole message.
struct BrokenCase {
    const char* name;
    std::string bytes;
    std::string named;
};

class BrokenQuote : public ::testing::TestWithParam<BrokenCase> { };

// The broken quote must throw a Sheet CopyError before next returns false. Reaching the end of the
// input fails the test.
TEST_P(BrokenQuote, IsNamedByItsLine)
{
    std::istringstream in(GetParam().bytes);
    CsvReader reader(in, "in.csv");
    CsvReader::Row row;
    try {
        while (reader.next(row)) { }
        FAIL() << "read to the end";
    } catch (const CopyError& e) {
        EXPECT_EQ(e.kind(), CopyError::Kind::Sheet);
        EXPECT_NE(std::string(e.what()).find(GetParam().named), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Quotes, BrokenQuote,
                         ::testing::Values(BrokenCase{"NeverClosed", "a,b\r\n1,\"open\r\n2,3\r\n",
                                                      "line 2: a quote is opened and never closed"},
                                           BrokenCase{"TextAfterTheClosingQuote", "a,b\r\n1,2\r\n\"x\"y,3\r\n",
                                                      "line 3: a closing quote is followed by more text"}),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// text is the stored workbook string, and read is what unescape must turn it into.
struct EscapeCase {
    const char* name;
    QString text;
    QString read;
};

class WorkbookEscape : public ::testing::TestWithParam<EscapeCase> { };

TEST_P(WorkbookEscape, IsDecoded)
{
    EXPECT_EQ(WorkbookReader::unescape(GetParam().text), GetParam().read);
}

// Only "_x", four hex digits in either case and "_" form an escape. "_x005F_" yields an
// underscore, and that underscore does not start a new escape, so "_x005F_x0041_" reads as
// "_x0041_". Bad hex, a missing closing underscore or a capital X leave the text as it is.
INSTANTIATE_TEST_SUITE_P(Escapes, WorkbookEscape,
                         ::testing::Values(EscapeCase{"Plain", "oak", "oak"}, EscapeCase{"Letter", "_x0041_b", "Ab"},
                                           EscapeCase{"LowerHex", "_x00e9_", QString(QChar(0xE9))},
                                           EscapeCase{"Underscore", "_x005F_x0041_", "_x0041_"},
                                           EscapeCase{"LineBreak", "a_x000D_b", "a\rb"},
                                           EscapeCase{"NotHex", "_x00zz_", "_x00zz_"},
                                           EscapeCase{"NoEnd", "_x0041", "_x0041"},
                                           EscapeCase{"UpperX", "_X0041_", "_X0041_"}),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// Writes a zip holding the given entries (name, content), each deflated.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // ASSERT_ in a void helper returns only from writeZip. The calling test goes on, and its later
    // read reports the damage.
    int error = 0;
    // ZIP_TRUNCATE replaces an archive already at path, so a test can reuse a file name.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, content] : entries) {
        // A freep of 0 leaves the buffer owned by the caller, and libzip reads it at zip_close.
        // The strings in entries outlive that call because entries is held by reference until the
        // function returns.
        zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// A workbook with one sheet, S, reached through relationship rId1. kRels below resolves rId1 to
// worksheets/sheet1.xml relative to the workbook's folder, so each test stores the sheet as
// xl/worksheets/sheet1.xml.
const std::string kBook = "<?xml version=\"1.0\"?><workbook "
                          "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const std::string kRels = "<?xml version=\"1.0\"?><Relationships "
                          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                          "</Relationships>";

// Wraps row elements, or any other text such as padding, in a worksheet's sheetData.
std::string sheetXml(const std::string& rows)
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<sheetData>"
        + rows + "</sheetData></worksheet>";
}

// Each test gets a new temporary directory, which is removed with the fixture.
class SheetRead : public ::testing::Test {
protected:
    std::string file(const char* name) const
    {
        return (dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }

    void write(const std::string& path, const std::string& bytes) const
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // The records the sheet at path gives, or the message it is refused with.
    std::vector<CopyRecord> read(const std::string& path, std::string* refusal = nullptr) const
    {
        std::vector<CopyRecord> records;
        try {
            // The form comes from the path, and formOf's result is dereferenced without a check.
            // Limits are left at their defaults.
            SheetSource source(path, *SheetSource::formOf(path), ReaderProcess::Limits{});
            // A sheet fills only the first copied table. closeTable must report as many records as
            // next gave, and the second table must give none and count 0.
            source.openTable(kCopiedTables[0]);
            CopyRecord r;
            while (source.next(r))
                records.push_back(r);
            EXPECT_EQ(source.closeTable(), std::int64_t(records.size()));
            source.openTable(kCopiedTables[1]);
            EXPECT_FALSE(source.next(r));
            EXPECT_EQ(source.closeTable(), 0);
        } catch (const CopyError& e) {
            if (refusal == nullptr)
                ADD_FAILURE() << e.what();
            else
                *refusal = e.what();
            EXPECT_NE(e.kind(), CopyError::Kind::Damaged);
        }
        return records;
    }

    // Fails if the read succeeds and reports how many records it gave; otherwise returns the
    // message.
    std::string refusalOf(const std::string& path) const
    {
        std::string refusal;
        const std::vector<CopyRecord> records = read(path, &refusal);
        EXPECT_FALSE(refusal.empty()) << "read " << records.size() << " records";
        return refusal;
    }

    QTemporaryDir dir;
};

// Builds a record in the order Id, Steekweoorden (k), Aantek (a), Stamp (s). An absent value
// becomes NULL, and any given text, even "", becomes text.
CopyRecord record(std::int64_t id, const std::optional<std::string>& k, const std::optional<std::string>& a,
                  const std::optional<std::string>& s)
{
    const auto cell = [](const std::optional<std::string>& v) { return v ? CellValue::ofText(*v) : CellValue::null(); };
    return {CellValue::ofInteger(id), cell(k), cell(a), cell(s)};
}

TEST_F(SheetRead, HeaderInAnyCaseAndMissingColumnsNull)
{
    // The header names Aantek and ID in mixed case and out of order. ",9" leaves Aantek with no
    // characters, so it is NULL, while "\"\"" gives empty text. Steekweoorden and Stamp are not in
    // the header, so they are NULL.
    write(file("a.csv"), "aantek,ID\r\nfirst,5\r\n,9\r\n\"\",2\r\n");
    EXPECT_EQ(read(file("a.csv")),
              (std::vector<CopyRecord>{record(5, null, "first", null), record(9, null, null, null),
                                       record(2, null, "", null)}));
}

TEST_F(SheetRead, SpreadsheetFormTakesAnEmptyCellAsEmptyText)
{
    // The byte-order mark and ';' give the spreadsheet form. With no Id column, the Ids are
    // numbered 1, 2, 3 in row order. The empty cell and the one-field row "short" give "" rather
    // than NULL, the apostrophe in "'=1" is kept, and the absent Aantek column stays NULL.
    write(file("s.csv"), "\xEF\xBB\xBFsteekweoorden;Stamp\r\n;x\r\n'=1;\r\nshort\r\n");
    EXPECT_EQ(
        read(file("s.csv")),
        (std::vector<CopyRecord>{record(1, "", null, "x"), record(2, "'=1", null, ""), record(3, "short", null, "")}));
}

// Every string in named must appear in the refusal, in any order.
struct RefusalCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> named;
};

// Mixes the SheetRead fixture with a parameter so each refusal case gets its own directory.
class SheetRefusal : public SheetRead, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(SheetRefusal, NamesTheLineAndWhy)
{
    write(file("r.csv"), GetParam().bytes);
    const std::string refusal = refusalOf(file("r.csv"));
    for (const std::string& part : GetParam().named)
        EXPECT_NE(refusal.find(part), std::string::npos) << refusal;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SheetRefusal,
    ::testing::Values(
        RefusalCase{
            "UnknownColumn", "Id,Notes\r\n1,x\r\n", {"line 1", "\"Notes\"", "Id, Steekweoorden, Aantek, Stamp"}},
        RefusalCase{"ColumnTwice", "Aantek,AANTEK\r\n", {"line 1", "Aantek twice"}},
        RefusalCase{"IdNoNumber", "Id,Aantek\r\n1,a\r\n1.5,b\r\n", {"line 3", "\"1.5\" is no whole number"}},
        RefusalCase{"IdMissing", "Id,Aantek\r\n1,a\r\n,b\r\n", {"line 3", "no Id"}},
        RefusalCase{"IdTwice", "Id,Aantek\r\n4,a\r\n\"x\ny\",b\r\n", {"line 3", "no whole number"}},
        RefusalCase{
            "IdGivenTwice", "Id,Aantek\r\n4,a\r\n5,\"two\r\nlines\"\r\n4,c\r\n", {"line 5", "given already on line 2"}},
        RefusalCase{"TooManyFields", "Id,Aantek\r\n1,a,b\r\n", {"line 2", "3 fields", "names 2"}},
        RefusalCase{"TooFewPlainFields", "Id,Aantek\r\n1\r\n", {"line 2", "1 fields"}},
        RefusalCase{"Nul", "Aantek\r\nok\r\nbad\0byte\r\n"s, {"line 3", "Aantek", "NUL at position 4"}},
        RefusalCase{"BrokenQuote", "Aantek\r\n\"open\r\n", {"line 2", "never closed"}},
        RefusalCase{"NoHeader", "", {"no header row"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

class WorkbookBack : public SheetRead, public ::testing::WithParamInterface<long long> { };

// The exported rows must come back with every absent value as "". In this round trip a workbook
// gives empty text where the source had NULL.
TEST_P(WorkbookBack, FromTheExportReadsBackNullApart)
{
    HostileSource rows;
    const std::string path = file("all.xlsx");
    Export::Options options;
    options.form = Export::Form::Workbook;
    options.sheetRows = GetParam();
    // writeTable returns the count of rows written, which must be every hostile row.
    ASSERT_EQ(Export::writeTable(path, options, rows), (long long)hostileRows().size());
    std::vector<CopyRecord> expected;
    for (const HostileRow& r : hostileRows())
        expected.push_back(record(r.id, r.keywords.value_or(""), r.notes.value_or(""), r.stamp.value_or("")));
    EXPECT_EQ(read(path), expected);
}

// 0: one sheet; 4: the header and three rows a sheet, the rest on further sheets.
INSTANTIATE_TEST_SUITE_P(Sheets, WorkbookBack, ::testing::Values(0LL, 4LL));

TEST_F(SheetRead, WorkbookSharedAndInlineStrings)
{
    // Shared strings 0 to 3 are "Id", "AANTEK", a rich string and an escaped string. The rich
    // string's runs join into "rich text", and the rPh phonetic text is left out. Row 3 has no
    // element, so no record is made for it. Row 6 has no B cell, so its Aantek is "".
    writeZip(
        file("w.xlsx"),
        {{"xl/workbook.xml", kBook},
         {"xl/_rels/workbook.xml.rels", kRels},
         {"xl/sharedStrings.xml",
          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>Id</t></si>"
          "<si><t>AANTEK</t></si><si><r><t>rich </t></r><r><t>text</t></r><rPh><t>phonetic</t></rPh></si>"
          "<si><t>_x005F_x0041_ and _x0041_</t></si></sst>"},
         {"xl/worksheets/sheet1.xml",
          sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                   "<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\" t=\"s\"><v>2</v></c></row>"
                   "<row r=\"4\"><c r=\"A4\"><v>8</v></c><c r=\"B4\" t=\"inlineStr\"><is><t>in\nline</t></is></c></row>"
                   "<row r=\"5\"><c r=\"A5\"><v>9</v></c><c r=\"B5\" t=\"s\"><v>3</v></c></row>"
                   "<row r=\"6\"><c r=\"A6\"><v>10</v></c></row>")}});
    // String 3 decodes to "_x0041_ and A": the escaped underscore stays literal text, and the
    // plain escape becomes a letter.
    EXPECT_EQ(read(file("w.xlsx")),
              (std::vector<CopyRecord>{record(7, null, "rich text", null), record(8, null, "in\nline", null),
                                       record(9, null, "_x0041_ and A", null), record(10, null, "", null)}));
}

TEST_F(SheetRead, WorkbookRowThatCannotBeStoredIsNamedByItsRow)
{
    // Workbook refusals name rows, not lines. The Id 1 on row 3 is refused because row 2 already
    // gave it.
    writeZip(file("w.xlsx"),
             {{"xl/workbook.xml", kBook},
              {"xl/_rels/workbook.xml.rels", kRels},
              {"xl/worksheets/sheet1.xml",
               sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Id</t></is></c></row>"
                        "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\"><v>1</v></c></row>")}});
    const std::string refusal = refusalOf(file("w.xlsx"));
    EXPECT_NE(refusal.find("row 3: its Id 1 is given already on row 2"), std::string::npos) << refusal;

    // _xD800_ decodes to a lone high surrogate. It comes after the five characters of "half ", so
    // it sits at position 6.
    writeZip(file("n.xlsx"),
             {{"xl/workbook.xml", kBook},
              {"xl/_rels/workbook.xml.rels", kRels},
              {"xl/worksheets/sheet1.xml",
               sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Aantek</t></is></c></row>"
                        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>half _xD800_ of</t></is></c></row>")}});
    const std::string half = refusalOf(file("n.xlsx"));
    EXPECT_NE(half.find("cell A2 holds half of a character at position 6"), std::string::npos) << half;
}

TEST_F(SheetRead, ZipBombIsRefused)
{
    // 64 MiB of spaces (64 << 20) deflates to a small entry, so the sheet's expanded size far
    // exceeds its stored size.
    const std::string padding(std::size_t(64) << 20, ' ');
    writeZip(file("bomb.xlsx"),
             {{"xl/workbook.xml", kBook},
              {"xl/_rels/workbook.xml.rels", kRels},
              {"xl/worksheets/sheet1.xml", sheetXml(padding)}});
    const std::string refusal = refusalOf(file("bomb.xlsx"));
    EXPECT_NE(refusal.find("zip bomb"), std::string::npos) << refusal;
}

TEST_F(SheetRead, DocumentTypeIsRefusedSoNoEntityExpands)
{
    // Entity a is ten letters, and each entity from b to j refers ten times to the one before it.
    // &j; would therefore expand to 10^10 characters, so the reader must refuse the document type
    // before it expands anything.
    std::string entities = "<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">";
    for (char e = 'b'; e <= 'j'; ++e) {
        entities += "<!ENTITY ";
        entities += e;
        entities += " \"";
        for (int i = 0; i < 10; ++i)
            entities += std::string("&") + char(e - 1) + ";";
        entities += "\">";
    }
    entities += "]>";
    writeZip(file("lol.xlsx"),
             {{"xl/workbook.xml", kBook},
              {"xl/_rels/workbook.xml.rels", kRels},
              {"xl/worksheets/sheet1.xml",
               "<?xml version=\"1.0\"?>" + entities
                   + "<worksheet><sheetData><row r=\"1\"><c t=\"inlineStr\"><is><t>Aantek</t></is></c></row>"
                     "<row r=\"2\"><c t=\"inlineStr\"><is><t>&j;</t></is></c></row></sheetData></worksheet>"}});
    const std::string refusal = refusalOf(file("lol.xlsx"));
    EXPECT_NE(refusal.find("declares a document type"), std::string::npos) << refusal;
}

TEST_F(SheetRead, NoWorkbookIsRefused)
{
    // The bytes are CSV, but the .xlsx name makes the source read them as a workbook, and that
    // read is refused.
    write(file("not.xlsx"), "Id,Aantek\r\n");
    const std::string refusal = refusalOf(file("not.xlsx"));
    EXPECT_NE(refusal.find("cannot be read as a workbook"), std::string::npos) << refusal;
}

} // namespace
