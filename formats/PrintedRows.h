#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class Snapshot;

// The rows a printed table shows, read one at a time by their index, as often
// as the layout needs them (it reads them twice: to count the pages, then to
// draw them). A cell is its text, or nullopt for a missing value (NULL).
class PrintedRows {
public:
    virtual ~PrintedRows() = default;
    virtual QStringList columns() const = 0;
    virtual qint64 rowCount() const = 0;
    // The cells of row (0-based, below rowCount()) into cells, one per column.
    virtual void read(qint64 row, std::vector<std::optional<QString>>& cells) const = 0;
};

// The rows of a result as the program holds it, in the columns a grid shows:
// each named column is the result's column of that name, letter case aside
// (a server gives its names in small letters), and empty where the result
// has none. Each read decompresses at most the block that holds the row, so
// reading row after row holds one block at a time. A binary value prints as
// its size.
class SnapshotRows : public PrintedRows {
public:
    // The row of rows that is shown at a place (a grid's sort), or the same
    // number.
    using Order = std::function<qint64(qint64 place)>;
    // rows must outlive this and stay unchanged while it is read; order, when
    // given, puts the rows in the order a grid shows them.
    SnapshotRows(const Snapshot& rows, QStringList columns, Order order = {});
    // The table's fields, in their order.
    static QStringList tableColumns();
    QStringList columns() const override;
    qint64 rowCount() const override;
    void read(qint64 row, std::vector<std::optional<QString>>& cells) const override;

private:
    const Snapshot& rows_;
    QStringList columns_;
    Order order_;
    std::vector<int> indexes_; // of each column in the result; -1 where it has none
};

// A few rows held in memory: a record's fields as a sheet (field, value).
class ListedRows : public PrintedRows {
public:
    ListedRows(QStringList columns, std::vector<std::vector<std::optional<QString>>> rows);
    QStringList columns() const override { return columns_; }
    qint64 rowCount() const override { return qint64(rows_.size()); }
    void read(qint64 row, std::vector<std::optional<QString>>& cells) const override;

private:
    QStringList columns_;
    std::vector<std::vector<std::optional<QString>>> rows_;
};
