#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One cell of a table on its way into a file: its text as stored (UTF-8, the
// decimal text of a number), or nullopt for a missing value (NULL). number
// says that the database holds it as a number, which a workbook writes as one.
struct TableCell {
    std::optional<std::string_view> text;
    bool number = false;
};

// What writes a table into a file, row by row after its header: each form of
// file (CSV, workbook) is one. Each call raises FormatError when the file
// cannot be written.
class TableWriter {
public:
    virtual ~TableWriter() = default;
    // The column names, once, before the first row.
    virtual void header(const std::vector<std::string>& names) = 0;
    // One row, a cell per column.
    virtual void row(std::span<const TableCell> cells) = 0;
    // Writes what is still held and closes the file; nothing may follow.
    virtual void finish() = 0;
};

// Where an export reads the rows it writes, in the order they are written.
class TableSource {
public:
    virtual ~TableSource() = default;
    // The column names, in order.
    virtual std::vector<std::string> columns() = 0;
    // How many rows there are, when known before they are read (for progress).
    virtual std::optional<long long> rowCount() = 0;
    // The next row into cells (a cell per column), valid until the next call;
    // false after the last. May raise what its database raises.
    virtual bool next(std::vector<TableCell>& cells) = 0;
};
