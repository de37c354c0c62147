#pragma once

#include <QString>
#include <vector>

// The field descriptor table: 100 rows by 50 columns of strings that describe the
// maintained table to every window and carry the record being worked on between
// them. Row 0 column 2 holds the field count N as decimal text; rows 1 to N
// describe one field each.
class FieldTable {
public:
    static constexpr int kRows = 100;
    static constexpr int kColumns = 50;

    // Columns of a field row.
    static constexpr int kName = 1;
    static constexpr int kType = 2;
    static constexpr int kRequired = 5;
    static constexpr int kOldValue = 31;
    static constexpr int kNewValue = 32;
    static_assert(kName < kColumns && kType < kColumns && kRequired < kColumns && kOldValue < kColumns
                      && kNewValue < kColumns,
                  "every column of a field row lies inside the table");

    // Sizes the table to kRows by kColumns, every cell empty.
    void resize();
    // resize(), then describes Id, Steekweoorden, Aantek and Stamp in rows 1 to 4.
    void fill();

    // A cell; raises std::out_of_range outside the sized table.
    QString& cell(int row, int column);
    const QString& cell(int row, int column) const;

    // Row 0 column 2 as an integer; raises std::invalid_argument when it is not one.
    int fieldCount() const;

    bool isSized() const { return !cells_.empty(); }

private:
    std::vector<QString> cells_;
};
