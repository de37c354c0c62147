#pragma once

#include "formats/TableRows.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// Writes a table as a workbook (.xlsx): a header row, bold and frozen, then a
// row per record; a number of the database as a number, every text as a
// string cell (which a spreadsheet never runs as a formula), line breaks kept.
// Rows go to the file as they come (the library's constant-memory mode), so
// memory stays the same however many there are; more rows than a sheet holds
// go on to a further sheet, with the header again.
//
// A text a cell cannot hold (longer than kMaxCellUnits UTF-16 units, holding
// NUL, or not UTF-8) is not cut or changed: its record is noted and finish()
// raises FormatError (Unfit) naming the records, leaving the file unfinished
// for the caller to remove.
class WorkbookWriter : public TableWriter {
public:
    static constexpr std::int64_t kSheetRows = 1048576; // with the header
    static constexpr size_t kMaxCellUnits = 32767;

    // Makes the workbook at path; name is the file's name, for messages.
    // sheetRows (rows of a sheet, the header's included) is for tests.
    WorkbookWriter(const std::string& path, std::string name, std::int64_t sheetRows = kSheetRows);
    ~WorkbookWriter() override;
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    void header(const std::vector<std::string>& names) override;
    void row(std::span<const TableCell> cells) override;
    // Builds the file (the zip) in one call, which may take long and tells
    // nothing of its progress.
    void finish() override;

    // Why text cannot be a cell's, or empty when it can.
    static std::string unfitBecause(std::string_view text);
    // text as the cell's string: a literal _xHHHH_, which a spreadsheet would
    // read as an escaped character, written as _x005F_xHHHH_ so that it reads
    // back as itself.
    static std::string cellString(std::string_view text);

private:
    void newSheet();
    // Raises FormatError for a failed call of the library.
    void check(int error, const char* what) const;
    [[noreturn]] void fail(const std::string& what) const;

    std::string name_;
    std::int64_t sheetRows_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    std::vector<std::string> names_;
    int idColumn_ = -1;
    std::int64_t rowInSheet_ = 0; // the next row of the sheet to write
    std::int64_t rowsWritten_ = 0;
    int sheets_ = 0;
    std::vector<std::string> unfit_;
    std::int64_t unfitCount_ = 0;
    std::string cell_;
};
