#pragma once

#include "formats/TableRows.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QLocale;

// The two forms of CSV the program writes, and the making harmless of texts
// that a spreadsheet would run, which the clipboard's table shares.
namespace Csv {

enum class Form {
    // For a spreadsheet: UTF-8 with a byte-order mark, the separator of the
    // user's locale, a text that would run as a formula made harmless.
    Spreadsheet,
    // For programs (RFC 4180): UTF-8 without a byte-order mark, a comma,
    // every text exactly as stored; a missing value is an empty field and an
    // empty text "", so that the two stay apart. It reads back exactly.
    Plain,
};

// Whether a spreadsheet would take text as a formula or a command: it starts
// with =, +, -, @, a tab or a CR.
bool readAsFormula(std::string_view text);
// text with an apostrophe before it where readAsFormula(text), which a
// spreadsheet shows as the text itself; text unchanged otherwise.
std::string harmless(std::string_view text);

// The separator of a CSV for a spreadsheet where locale is the user's: ';'
// where its decimal separator is a comma (the comma is then part of numbers),
// else ','.
char spreadsheetSeparator(const QLocale& locale);

// Appends one field in form, with separator, to out: quoted when it holds a
// quote, the separator, CR or LF (quotes doubled). In the plain form a
// missing value is nothing and an empty text ""; in the spreadsheet form both
// are nothing, and a text that would run as a formula is made harmless.
void appendField(std::string& out, const std::optional<std::string_view>& text, Form form, char separator);

// Writes a table as CSV in one form to out: a header row of the column
// names, then a row per record, CR LF after each. Rows are held in a buffer
// and written in blocks. name is the file's name, for messages.
class Writer : public TableWriter {
public:
    Writer(std::ostream& out, std::string name, Form form, char separator = ',');

    void header(const std::vector<std::string>& names) override;
    void row(std::span<const TableCell> cells) override;
    // A row of texts, nullopt for a missing value.
    void row(std::span<const std::optional<std::string_view>> texts);
    void finish() override;

private:
    void flushIfFull();
    void flush();

    std::ostream& out_;
    std::string name_;
    Form form_;
    char separator_;
    std::string buffer_;
};

} // namespace Csv
