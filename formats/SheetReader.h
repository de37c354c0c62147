#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// Reads the records of a CSV in either form the program writes, and in the
// forms spreadsheets write: a byte-order mark says the spreadsheet form, the
// separator (a comma, a semicolon or a tab) is the first of them outside
// quotes in the header row, quoted fields may hold line breaks, and lines
// end in CR LF, LF or CR. Texts are taken exactly as the file holds them.
class CsvReader {
public:
    // One record: its fields (nullopt for a field that is empty and not
    // quoted) and the line of the file it starts on, counted from 1.
    struct Row {
        std::vector<std::optional<std::string>> fields;
        std::int64_t line = 0;
    };

    // Reads from in (not owned); name is the file's name, for messages.
    // Raises nothing.
    CsvReader(std::istream& in, std::string name);

    // The next record into row; false after the last. A line that holds
    // nothing at all is no record. Raises CopyError (Sheet) for a quote
    // that is never closed or is followed by more than a separator or the
    // line's end, naming the line.
    bool next(Row& row);

    // Whether the file began with a byte-order mark; known after the first next().
    bool byteOrderMark() const { return byteOrderMark_; }
    // The separator; known after the first next().
    char separator() const { return separator_; }

private:
    // The next byte, or -1 at the end.
    int get();
    int peek();
    bool fill();
    void start();

    std::istream& in_;
    std::string name_;
    std::string buffer_;
    size_t at_ = 0;
    bool started_ = false;
    bool byteOrderMark_ = false;
    char separator_ = ',';
    std::int64_t line_ = 1;
};
