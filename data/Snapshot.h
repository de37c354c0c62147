#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The rows of one result, held after the statement that produced them is gone.
// All cell texts sit in one UTF-8 buffer; each cell is known by its end offset,
// whose top bit marks a NULL. A cell becomes a QString only when it is read.
class Snapshot {
public:
    explicit Snapshot(QStringList columnNames);

    // Appends the next cell, row by row and column by column.
    void appendText(const char* data, size_t size);
    void appendNull();
    // Gives back the spare capacity once all cells are in.
    void finish();

    int columnCount() const { return int(columns_.size()); }
    int rowCount() const { return columns_.isEmpty() ? 0 : int(ends_.size() / size_t(columns_.size())); }
    const QStringList& columnNames() const { return columns_; }
    // The column's index, found without regard to letter case; -1 when absent.
    int columnIndex(const QString& name) const;

    bool isNull(int row, int column) const { return (ends_[cell(row, column)] & kNullBit) != 0; }
    std::string_view utf8(int row, int column) const;
    // The cell as text; NULL reads as the empty string.
    QString text(int row, int column) const;

    // Bytes of cell text, and bytes the snapshot occupies in all.
    size_t textBytes() const { return buffer_.size(); }
    size_t memoryBytes() const;

private:
    static constexpr uint64_t kNullBit = uint64_t(1) << 63;
    size_t cell(int row, int column) const { return size_t(row) * size_t(columns_.size()) + size_t(column); }
    size_t startOf(size_t cellIndex) const { return cellIndex == 0 ? 0 : size_t(ends_[cellIndex - 1] & ~kNullBit); }

    QStringList columns_;
    std::string buffer_;
    std::vector<uint64_t> ends_;
};
