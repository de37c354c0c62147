#pragma once

#include "formats/TableRows.h"

#include <optional>
#include <string>
#include <vector>

// Records whose texts trip up writers and readers of tables: line breaks of
// every kind in notes, quotes, separators, tabs, formulas, emoji, marks that
// turn the writing direction, a literal escape of a workbook, empty texts and
// missing values. Each row: Id, Steekweoorden, Aantek, Stamp.
struct HostileRow {
    long long id;
    std::optional<std::string> keywords;
    std::optional<std::string> notes;
    std::optional<std::string> stamp;
};

inline const std::vector<HostileRow>& hostileRows()
{
    static const std::vector<HostileRow> rows = {
        {1, "plain words", "line one\r\nline two", "20240101_120000"},
        {2, "lone\rcarriage return", "unix\nline", "20240101_120001"},
        {3, "say \"hi\"", "\"quoted\" at the start", std::nullopt},
        {4, "a,comma;semicolon", "tab\there", ""},
        {5, "=HYPERLINK(\"http://x.example\",\"click\")", "+1", "-2"},
        {6, "@SUM(A1)", "\tstarts with a tab", "\rstarts with CR"},
        {7,
         "emoji \xF0\x9F\x98\x80 and \xE2\x80\x8F"
         "RTL mark \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
         std::nullopt, "x"},
        {8, "_x0041_ literal escape", "_x005F_ and _x00zz_", "_x0041"},
        {9, std::nullopt, std::nullopt, std::nullopt},
        {10, "", "", ""},
        {11, "trailing newline\n", "\"", ","},
    };
    return rows;
}

// The rows above as a table source.
class HostileSource : public TableSource {
public:
    std::vector<std::string> columns() override { return {"Id", "Steekweoorden", "Aantek", "Stamp"}; }
    std::optional<long long> rowCount() override { return (long long)hostileRows().size(); }
    bool next(std::vector<TableCell>& cells) override
    {
        if (at_ == hostileRows().size())
            return false;
        const HostileRow& row = hostileRows()[at_++];
        id_ = std::to_string(row.id);
        cells = {TableCell{id_, true}, text(row.keywords), text(row.notes), text(row.stamp)};
        return true;
    }

private:
    static TableCell text(const std::optional<std::string>& value)
    {
        return value ? TableCell{std::string_view(*value), false} : TableCell{};
    }
    size_t at_ = 0;
    std::string id_;
};
