/*
 * Writes a table into an xlsx workbook through libxlsxwriter in constant-memory mode, spreading
 * the rows over numbered sheets that each repeat a bold, frozen header. Before a row is written,
 * each of its text cells is checked by unfitBecause for NUL, invalid UTF-8 and length in UTF-16
 * units. From the first unfit row on, nothing more is written and later rows are only checked;
 * finish then raises an Unfit error naming up to kMaxUnfitNamed rows instead of closing the file.
 * header must come before any row, and finish last.
 */
#include "formats/Workbook.h"

#include "formats/FormatError.h"

#include <xlsxwriter.h>

#include <cstdlib>

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The UTF-16 units of text, or -1 when it is no UTF-8 (or holds NUL).
long long utf16Units(std::string_view text)
{
    long long units = 0;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead == 0)
            return -1;
        int extra = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            point = lead & 0x07;
        } else {
            return -1;
        }
        // When the continuation bytes would run past the end, the text is no UTF-8: with 3 bytes
        // left at i, a four-byte lead (extra 3) fails because i + 3 equals the size.
        if (extra > 0 && i + size_t(extra) >= text.size())
            return -1;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xC0) != 0x80)
                return -1;
            // Each continuation byte adds six bits: E2 82 AC gives ((0x2 << 6 | 0x02) << 6) | 0x2C
            // = 0x20AC.
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points beyond Unicode are no UTF-8.
        static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (point < kLeast[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return -1;
        // A point above U+FFFF takes a surrogate pair in UTF-16, so one four-byte sequence counts
        // as 2 units toward kMaxCellUnits.
        units += point >= 0x10000 ? 2 : 1;
        i += size_t(extra) + 1;
    }
    return units;
}

} // namespace

std::string WorkbookWriter::unfitBecause(std::string_view text)
{
    // NUL is checked first so that it is named as such, since utf16Units refuses it too. An empty
    // result means the text fits.
    if (text.find('\0') != std::string_view::npos)
        return "holds a NUL character";
    const long long units = utf16Units(text);
    if (units < 0)
        return "is not valid UTF-8";
    if (units > static_cast<long long>(kMaxCellUnits))
        return "is longer than a cell holds (" + std::to_string(kMaxCellUnits) + " characters)";
    return {};
}

std::string WorkbookWriter::cellString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A literal _xHHHH_ would be read back as an escaped character, so its underscore is
        // itself escaped: "_x0041_" is written as "_x005F_x0041_".
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])
            && isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_')
            out += "_x005F";
        out += text[i];
    }
    return out;
}

WorkbookWriter::WorkbookWriter(const std::string& path, std::string name, std::int64_t sheetRows)
    : name_(std::move(name))
    , sheetRows_(sheetRows)
{
    lxw_workbook_options options{};
    // In constant-memory mode, rows go to the file as they are written, so each sheet must be
    // filled from the top down, which row does.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
    if (book_ == nullptr)
        fail("cannot be made");
    // The one bold format used for the header cells of every sheet.
    bold_ = workbook_add_format(book_);
    if (bold_ == nullptr)
        fail("cannot be made (out of memory)");
    format_set_bold(bold_);
}

WorkbookWriter::~WorkbookWriter()
{
    // A workbook not finished is closed without being looked at: the caller
    // removes its file. Closing frees what the library holds.
    if (book_ != nullptr)
        (void)workbook_close(book_);
}

void WorkbookWriter::fail(const std::string& what) const
{
    throw FormatError(FormatError::Kind::Target, name_ + ": " + what);
}

void WorkbookWriter::check(int error, const char* what) const
{
    if (error != LXW_NO_ERROR)
        fail(std::string("cannot write ") + what + ": " + lxw_strerror(static_cast<lxw_error>(error)));
}

void WorkbookWriter::newSheet()
{
    ++sheets_;
    // Sheets are named Records, Records 2, Records 3 and so on, each with the header in row 0,
    // frozen above the rows.
    const std::string sheetName = sheets_ == 1 ? std::string("Records") : "Records " + std::to_string(sheets_);
    sheet_ = workbook_add_worksheet(book_, sheetName.c_str());
    if (sheet_ == nullptr)
        fail("cannot add a sheet");
    worksheet_freeze_panes(sheet_, 1, 0);
    for (size_t column = 0; column < names_.size(); ++column) {
        check(worksheet_write_string(sheet_, 0, lxw_col_t(column), cellString(names_[column]).c_str(), bold_),
              "the header");
    }
    // Row 0 holds the header, so a sheet holds sheetRows_ rows counting the header: with
    // sheetRows_ 4, that is three records per sheet.
    rowInSheet_ = 1;
}

void WorkbookWriter::header(const std::vector<std::string>& names)
{
    names_ = names;
    for (size_t column = 0; column < names_.size(); ++column) {
        // Only a column named exactly Id is used to name an unfit row; without one, a row is named
        // by its place.
        if (names_[column] == "Id")
            idColumn_ = int(column);
    }
    newSheet();
}

void WorkbookWriter::row(std::span<const TableCell> cells)
{
    ++rowsWritten_;
    for (const TableCell& cell : cells) {
        // Texts held as numbers are not checked. Only the first unfit cell of a row counts, so
        // unfitCount_ counts rows.
        if (!cell.text || cell.number || unfitBecause(*cell.text).empty())
            continue;
        ++unfitCount_;
        if (unfit_.size() < FormatError::kMaxUnfitNamed) {
            // The row's Id text names it when there is one and it is not NULL; otherwise its
            // place, counted from 1 across all sheets.
            const bool hasId = idColumn_ >= 0 && size_t(idColumn_) < cells.size() && cells[size_t(idColumn_)].text;
            unfit_.push_back(hasId ? std::string(*cells[size_t(idColumn_)].text)
                                   : "row " + std::to_string(rowsWritten_));
        }
        break;
    }
    // Once any row is unfit, no row is written, fitting ones included, because finish will refuse
    // the file anyway.
    if (unfitCount_ > 0)
        return; // the file will not be finished: only the check goes on
    if (rowInSheet_ == sheetRows_)
        newSheet();
    const auto at = lxw_row_t(rowInSheet_);
    for (size_t column = 0; column < cells.size(); ++column) {
        const TableCell& cell = cells[column];
        if (!cell.text)
            continue; // an empty cell
        if (cell.number) {
            // cell_ is reused to give strtod a NUL-ended copy of the text.
            cell_.assign(*cell.text);
            char* end = nullptr;
            // The value goes in as a number only when strtod consumes the whole non-empty text and
            // its magnitude is below 2^53, beyond which a double no longer holds every whole
            // number; "12a" or a 17-digit value is written as text.
            const double value = std::strtod(cell_.c_str(), &end);
            // A number that a double holds exactly is written as a number;
            // any other as its text.
            if (end == cell_.c_str() + cell_.size() && !cell_.empty() && value > -9007199254740992.0
                && value < 9007199254740992.0) {
                check(worksheet_write_number(sheet_, at, lxw_col_t(column), value, nullptr), "a number");
                continue;
            }
        }
        cell_ = cellString(*cell.text);
        check(worksheet_write_string(sheet_, at, lxw_col_t(column), cell_.c_str(), nullptr), "a text");
    }
    ++rowInSheet_;
}

void WorkbookWriter::finish()
{
    if (unfitCount_ > 0) {
        // An unfit check ends in this Unfit error, and the workbook is left for the destructor to
        // close.
        std::string message = name_ + ": " + std::to_string(unfitCount_)
            + (unfitCount_ == 1 ? " record holds" : " records hold")
            + " a text that a workbook cell cannot hold (too long, a NUL character, or not UTF-8)";
        throw FormatError(FormatError::Kind::Unfit, message, unfit_);
    }
    // book_ is cleared before closing, so the destructor does not close the workbook a second
    // time, even when check throws.
    lxw_workbook* book = book_;
    book_ = nullptr;
    check(workbook_close(book), "the finished workbook");
}
