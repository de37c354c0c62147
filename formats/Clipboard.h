#pragma once

#include "formats/TableRows.h"

#include <span>
#include <string>
#include <vector>

// The rows a user copies, in the two forms a clipboard holds them so that a
// spreadsheet, a mail or a word processor pastes a table: tab-separated text
// (a header row first, CR LF after each row; a cell that holds a tab, a
// quote or a line break quoted as a spreadsheet reads it, so that a note's
// lines stay in one cell) and an HTML table of text cells (line breaks as
// <br>). In both, a text that a spreadsheet would run as a formula is made
// harmless as in CSV for a spreadsheet.
class ClipboardTable {
public:
    explicit ClipboardTable(const std::vector<std::string>& names);

    void row(std::span<const TableCell> cells);

    // The tab-separated text so far.
    const std::string& text() const { return text_; }
    // The HTML document of the table so far.
    std::string html() const;

private:
    void appendTextCell(std::string_view text);
    void appendHtmlCell(const char* tag, std::string_view text);

    std::string text_;
    std::string htmlRows_;
};
