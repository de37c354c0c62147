/*
 * Builds the text and HTML forms of a copied table side by side: the constructor writes the header
 * row, and each row() call appends one row to both forms. html() wraps the HTML rows so far into a
 * document. Every cell passes through Csv::harmless before it is quoted as tab-separated text or
 * escaped as HTML.
 */
#include "formats/Clipboard.h"

#include "formats/Csv.h"

namespace {

// Escapes the HTML special characters. Each line break gives one <br>, whether it is CR, LF or a
// CR LF pair: "a\r\nb" gives "a<br>b".
void appendEscaped(std::string& out, std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "<br>";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            break;
        case '\n':
            out += "<br>";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

ClipboardTable::ClipboardTable(const std::vector<std::string>& names)
{
    htmlRows_ += "<tr>";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text_ += '\t';
        appendTextCell(names[i]);
        appendHtmlCell("th", names[i]);
    }
    text_ += "\r\n";
    htmlRows_ += "</tr>\n";
}

void ClipboardTable::row(std::span<const TableCell> cells)
{
    htmlRows_ += "<tr>";
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            text_ += '\t';
        // A cell without text gives an empty cell in both forms, so the columns stay aligned.
        const std::string_view text = cells[i].text.value_or(std::string_view());
        appendTextCell(text);
        appendHtmlCell("td", text);
    }
    text_ += "\r\n";
    htmlRows_ += "</tr>\n";
}

void ClipboardTable::appendTextCell(std::string_view text)
{
    const std::string cell = Csv::harmless(text);
    // A cell with no tab, quote, CR or LF goes in as it is. Otherwise it is enclosed in quotes
    // with inner quotes doubled: a"b becomes "a""b".
    if (cell.find_first_of("\t\"\r\n") == std::string::npos) {
        text_ += cell;
        return;
    }
    text_ += '"';
    for (const char c : cell) {
        if (c == '"')
            text_ += '"';
        text_ += c;
    }
    text_ += '"';
}

void ClipboardTable::appendHtmlCell(const char* tag, std::string_view text)
{
    // The tag is "th" for header cells and "td" for data cells, and the cell's text is escaped
    // between the opening and closing tags.
    htmlRows_ += '<';
    htmlRows_ += tag;
    htmlRows_ += '>';
    appendEscaped(htmlRows_, Csv::harmless(text));
    htmlRows_ += "</";
    htmlRows_ += tag;
    htmlRows_ += '>';
}

std::string ClipboardTable::html() const
{
    // Cells of the text format (@), so that a spreadsheet takes no cell as a
    // number or a date.
    return "<html><head><meta charset=\"utf-8\"><style>td, th { mso-number-format: \"\\@\"; }</style></head>"
           "<body><table>\n"
        + htmlRows_ + "</table></body></html>\n";
}
