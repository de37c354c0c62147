#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <ostream>
#include <string>

// Reads the rows of a workbook (.xlsx) and writes them as CSV for
// CsvReader: a row per sheet row, its first field the row's number in the
// sheet, then a quoted field per cell (an empty cell an empty text). The
// first sheet is read, and after it each further sheet whose first row is
// the same header (the rows a sheet could not hold), without that header.
//
// A workbook is read as hostile input: an entry that would inflate beyond
// kMaxEntryBytes, beyond the size it declares, or more than kMaxRatio times
// its compressed size (past kRatioFreeBytes) is refused while it inflates,
// and so is XML with a document type declaration (no entity is expanded).
// Run it in a child process (ReaderProcess) that bounds memory and time.
namespace WorkbookReader {

inline constexpr std::uint64_t kMaxEntryBytes = std::uint64_t(4) << 30;
inline constexpr std::uint64_t kMaxRatio = 1000;
inline constexpr std::uint64_t kRatioFreeBytes = std::uint64_t(16) << 20;

// Writes the rows of the workbook at path to out; name is the file's name,
// for messages. Raises CopyError: Sheet for a workbook that is not one or
// that it refuses, or a text that cannot be stored (naming row and column).
void toCsv(const std::string& path, const std::string& name, std::ostream& out);

// text with each _xHHHH_ of a workbook's strings turned into the UTF-16 unit
// HHHH (_x005F_ into a literal underscore).
QString unescape(QStringView text);

} // namespace WorkbookReader
