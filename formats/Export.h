#pragma once

#include "formats/TableRows.h"

#include <functional>
#include <optional>
#include <string>

// Writing a whole table into a file of one of the forms the program writes,
// chosen by the file's extension in this one place. The file appears under
// its name only when it is whole: it is written under a temporary name in
// its folder and renamed at the end; a failure or a stop leaves no file.
namespace Export {

enum class Form {
    SpreadsheetCsv, // .csv, for a spreadsheet
    PlainCsv,       // .csv, for programs
    Workbook,       // .xlsx
    PrintedList,    // .pdf, the list as the program prints it (TablePrint)
};

// The form of a file named path: a workbook for .xlsx, CSV for .csv (plain
// when plain is set); nullopt for another extension, or plain with .xlsx.
std::optional<Form> formFor(const std::string& path, bool plain);
// The extensions that formFor() knows, for messages: ".csv or .xlsx".
std::string knownExtensions();

// What the writing tells its caller on the way, and how the caller stops it.
struct Progress {
    // Called every kRowsPerReport rows and after the last, with the rows
    // written and those there are (when known); returns false to stop.
    std::function<bool(long long written, std::optional<long long> total)> rows;
    // Called once before a last step that tells nothing of its progress
    // (building a workbook's zip), and then again and again while it runs:
    // returns false to stop waiting. The step then ends on its own, and its
    // file is removed when it does.
    std::function<bool()> finishing;
};
inline constexpr long long kRowsPerReport = 4096;

struct Options {
    Form form = Form::SpreadsheetCsv;
    bool replace = false;    // an existing file of that name is replaced (else refused)
    char separator = ',';    // the spreadsheet CSV's separator
    long long sheetRows = 0; // rows of a workbook's sheet; 0 for the most a sheet holds (tests)
    std::string title;       // the printed list's: the database's name at the top of each page
};

// Writes every row of source, after a header of its columns, into the file
// path; returns the rows written. Raises FormatError: Target when the file
// exists (and is not to be replaced) or cannot be written, Unfit when a
// workbook cannot hold some texts, Stopped when progress said stop. What
// source raises goes through. No file is left on any of them.
//
// The printed list needs a QGuiApplication (its fonts). Its pages are counted
// before they are drawn, so its rows are first read into a snapshot (each
// block compressed, as the program holds a result), reporting progress.rows;
// laying out the pages then reports progress.finishing once a page.
long long writeTable(const std::string& path, const Options& options, TableSource& source,
                     const Progress& progress = {});

} // namespace Export
