#pragma once

#include "copy/ReaderProcess.h"
#include "copy/RecordSource.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

class CsvReader;
class QTemporaryFile;

// The records of a sheet (a CSV in either form, or a workbook) as a source
// to copy from: its rows into the main table, the merge table empty.
//
// The header row names the columns: the four fields' names in any letter
// case, each at most once, Id optional; a column that names no field is
// refused, naming what was found and what is known. A field the sheet has no
// column for is NULL. An empty cell is an empty text, except in a CSV without
// a byte-order mark (the plain form), where an empty field that is not quoted
// is NULL and "" the empty text. Ids are kept; without an Id column the rows
// are numbered from 1.
//
// A row that cannot be stored (an Id that is no whole number or is given
// twice, more fields than the header names, a text that StorableText
// refuses) raises CopyError (Sheet) naming its line (its row in a
// workbook) and why; a copy then makes nothing. A workbook is read in a
// child process (ReaderProcess) under the given limits.
class SheetSource : public RecordSource {
public:
    enum class Form { Csv, Workbook };

    // The form that path's extension names (.csv, .xlsx in any case), or nullopt.
    static std::optional<Form> formOf(const std::string& path);

    // Takes the sheet's path, its form and the limits of the workbook's
    // reader. Raises nothing; the file is read by openTable.
    SheetSource(std::string path, Form form, ReaderProcess::Limits limits);
    ~SheetSource() override;

    TableFacts openTable(const std::string& table) override;
    bool next(CopyRecord& out) override;
    std::int64_t closeTable() override;

private:
    void openCsv(const std::string& path, bool workbook);
    void readWorkbook();
    void readHeader();
    [[noreturn]] void unfit(std::int64_t line, const std::string& why) const;

    std::string path_;
    Form form_;
    ReaderProcess::Limits limits_;
    bool mainTable_ = false;
    std::unique_ptr<QTemporaryFile> rows_; // a workbook's rows as CSV
    std::ifstream in_;
    std::unique_ptr<CsvReader> reader_;
    bool plain_ = false;
    int columnOf_[4] = {-1, -1, -1, -1}; // the sheet's column of each field
    size_t width_ = 0;                   // the header's fields
    std::unordered_map<std::int64_t, std::int64_t> lineOfId_;
    std::int64_t delivered_ = 0;
};
