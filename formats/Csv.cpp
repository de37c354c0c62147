/*
 * Writes CSV in two forms. Plain always uses a comma and quotes an empty text as "", so that a
 * missing value, which writes nothing, differs from an empty one. Spreadsheet starts with a UTF-8
 * byte order mark, uses the caller's separator, and puts an apostrophe before text that a
 * spreadsheet would read as a formula. Writer collects rows in a buffer and writes it out once it
 * reaches 64 KiB. finish() writes the rest and flushes the stream, and a failed write throws
 * FormatError.
 */
#include "formats/Csv.h"

#include "formats/FormatError.h"

#include <QLocale>

namespace Csv {
namespace {

constexpr size_t kBlockBytes = 1 << 16;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kRowEnd = "\r\n";

// The text is quoted when it holds a quote, the separator, CR or LF, or when it is empty and
// quoteEmpty is set; inner quotes are doubled. With ',' the text a,b becomes "a,b".
void appendQuotedIfNeeded(std::string& out, std::string_view text, char separator, bool quoteEmpty)
{
    bool quote = quoteEmpty && text.empty();
    for (const char c : text) {
        if (c == '"' || c == separator || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

// Only the first character counts: "-5" and "@x" are read as formulas, while "5-" is not.
bool readAsFormula(std::string_view text)
{
    if (text.empty())
        return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

// Puts an apostrophe before formula-like text: "=A1" becomes "'=A1". Any other text comes back
// unchanged.
std::string harmless(std::string_view text)
{
    std::string out;
    if (readAsFormula(text)) {
        out.reserve(text.size() + 1);
        out += '\'';
    }
    out += text;
    return out;
}

char spreadsheetSeparator(const QLocale& locale)
{
    // A locale whose decimal point is a comma gets ';', so that decimal numbers are not split into
    // two fields; any other locale gets ','.
    return locale.decimalPoint() == QLatin1String(",") ? ';' : ',';
}

void appendField(std::string& out, const std::optional<std::string_view>& text, Form form, char separator)
{
    if (!text)
        return;
    if (form == Form::Plain) {
        appendQuotedIfNeeded(out, *text, separator, true);
        return;
    }
    // In the Spreadsheet form an empty text is not quoted, so it and a missing value both write
    // nothing.
    if (readAsFormula(*text)) {
        appendQuotedIfNeeded(out, harmless(*text), separator, false);
        return;
    }
    appendQuotedIfNeeded(out, *text, separator, false);
}

Writer::Writer(std::ostream& out, std::string name, Form form, char separator)
    : out_(out)
    , name_(std::move(name))
    , form_(form)
    , separator_(form == Form::Plain ? ',' : separator)
{
    // Twice the block size is reserved, since a row is appended whole before flushIfFull checks
    // the size and can carry the buffer past one block.
    buffer_.reserve(kBlockBytes * 2);
    if (form_ == Form::Spreadsheet)
        buffer_ += kByteOrderMark;
}

void Writer::header(const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            buffer_ += separator_;
        appendField(buffer_, std::string_view(names[i]), form_, separator_);
    }
    buffer_ += kRowEnd;
    flushIfFull();
}

void Writer::row(std::span<const TableCell> cells)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            buffer_ += separator_;
        appendField(buffer_, cells[i].text, form_, separator_);
    }
    buffer_ += kRowEnd;
    flushIfFull();
}

void Writer::row(std::span<const std::optional<std::string_view>> texts)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            buffer_ += separator_;
        appendField(buffer_, texts[i], form_, separator_);
    }
    buffer_ += kRowEnd;
    flushIfFull();
}

void Writer::flushIfFull()
{
    if (buffer_.size() >= kBlockBytes)
        flush();
}

void Writer::flush()
{
    out_.write(buffer_.data(), std::streamsize(buffer_.size()));
    buffer_.clear();
    // The buffer is already cleared when a failed write throws, so the bytes of that block are
    // dropped.
    if (!out_)
        throw FormatError(FormatError::Kind::Target, name_ + ": cannot be written (is the disk full?)");
}

void Writer::finish()
{
    flush();
    out_.flush();
    if (!out_)
        throw FormatError(FormatError::Kind::Target, name_ + ": cannot be written (is the disk full?)");
}

} // namespace Csv
