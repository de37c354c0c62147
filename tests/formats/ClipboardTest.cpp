// The rows a user copies: the tab-separated text exactly, and the HTML table
// as Python's HTML parser reads it.

#include "formats/Clipboard.h"
#include "formats/Csv.h"

#include "tests/formats/HostileRows.h"
#include "tests/support/TableReader.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each row goes into the table before the next call to next, because the Id cell is a view of the
// source's own id string, which every call to next overwrites.
ClipboardTable hostileTable()
{
    HostileSource source;
    ClipboardTable table(source.columns());
    std::vector<TableCell> cells;
    while (source.next(cells))
        table.row(cells);
    return table;
}

TEST(Clipboard, TextIsTabSeparatedWithQuotedCellsWhereSpreadsheetsNeedThem)
{
    // The header line comes first, then one line per row, each ending in CR LF. A cell is quoted
    // only when it holds a line break, a quote or a tab, and its quotes are doubled. The text
    // "=1+1" gets a leading apostrophe but no quotes. The empty cell of row 6 gives nothing
    // between the tab and the line end.
    ClipboardTable table({"Id", "Aantek"});
    const std::vector<TableCell> rows[] = {
        {{"1", true}, {"one line", false}},   {{"2", true}, {"line one\r\nline two", false}},
        {{"3", true}, {"say \"hi\"", false}}, {{"4", true}, {"a\tb", false}},
        {{"5", true}, {"=1+1", false}},       {{"6", true}, {}},
    };
    for (const auto& row : rows)
        table.row(row);
    EXPECT_EQ(table.text(),
              "Id\tAantek\r\n"
              "1\tone line\r\n"
              "2\t\"line one\r\nline two\"\r\n"
              "3\t\"say \"\"hi\"\"\"\r\n"
              "4\t\"a\tb\"\r\n"
              "5\t'=1+1\r\n"
              "6\t\r\n");
}

TEST(Clipboard, HtmlTableReadsBackAsTheTextsWithFormulasMadeHarmless)
{
    const ClipboardTable table = hostileTable();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/rows.html");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string html = table.html();
        f.write(html.data(), qint64(html.size()));
    }
    QString error;
    const QJsonArray sheets = TableReader::html(path, &error);
    // On failure the reader's error text is printed with the assertion.
    ASSERT_EQ(sheets.size(), 1) << error.toStdString();
    const QJsonArray rows = sheets[0].toObject()[QLatin1String("rows")].toArray();
    // The header row plus one row per hostile record.
    ASSERT_EQ(rows.size(), qsizetype(hostileRows().size() + 1));
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{"Id", "Steekweoorden", "Aantek", "Stamp"}));
    // Each line break, CR LF, CR or LF, is one <br>, which reads back as LF.
    const auto cell = [](const std::optional<std::string>& value) {
        // A missing value reads back as empty text, the same as an empty one. CR LF is replaced
        // before a lone CR, so a CR LF pair becomes one LF and not two. For example, "line
        // one\r\nline two" becomes "line one\nline two".
        QString text = QString::fromStdString(Csv::harmless(value.value_or(std::string())));
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    };
    for (size_t i = 0; i < hostileRows().size(); ++i) {
        const HostileRow& r = hostileRows()[i];
        EXPECT_EQ(rows[qsizetype(i + 1)].toArray(),
                  (QJsonArray{QString::number(r.id), cell(r.keywords), cell(r.notes), cell(r.stamp)}))
            << "record " << r.id;
    }
}

} // namespace
