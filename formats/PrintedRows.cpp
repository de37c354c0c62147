/*
 * Supplies the rows of a printed table from two stores. SnapshotRows finds each wanted column's
 * index in the result once, in its constructor. Each read then maps the place through the optional
 * order and turns every cell's kind into text or nullopt. ListedRows copies rows it holds in
 * memory.
 */
#include "formats/PrintedRows.h"

#include "copy/CopyRecord.h"
#include "store/Snapshot.h"

#include <utility>

// Looks up each shown column in the result once, so reads only use integer indexes.
SnapshotRows::SnapshotRows(const Snapshot& rows, QStringList columns, Order order)
    : rows_(rows)
    , columns_(std::move(columns))
    , order_(std::move(order))
{
    indexes_.reserve(size_t(columns_.size()));
    for (const QString& column : columns_)
        indexes_.push_back(rows_.columnIndex(column));
}

QStringList SnapshotRows::tableColumns()
{
    QStringList names;
    for (const char* name : kRecordColumns)
        names << QString::fromLatin1(name);
    return names;
}

QStringList SnapshotRows::columns() const
{
    return columns_;
}

qint64 SnapshotRows::rowCount() const
{
    return rows_.rowCount();
}

void SnapshotRows::read(qint64 place, std::vector<std::optional<QString>>& cells) const
{
    Q_ASSERT(place >= 0 && place < rowCount());
    // With an order, place is where the row is shown and row is where it is stored; without one,
    // the two are equal.
    const qint64 row = order_ ? order_(place) : place;
    cells.resize(indexes_.size());
    for (size_t i = 0; i < indexes_.size(); ++i) {
        const int c = indexes_[i];
        if (c < 0) {
            cells[i].reset();
            continue;
        }
        switch (rows_.kind(int(row), c)) {
        case Snapshot::Kind::Null:
            cells[i].reset();
            break;
        case Snapshot::Kind::Blob:
            // A binary value is shown by its size, for example "(12 bytes of binary data)", and
            // never as its bytes.
            cells[i] = QStringLiteral("(%1 bytes of binary data)").arg(rows_.utf8(int(row), c).size());
            break;
        default:
            cells[i] = rows_.text(int(row), c);
            break;
        }
    }
}

ListedRows::ListedRows(QStringList columns, std::vector<std::vector<std::optional<QString>>> rows)
    : columns_(std::move(columns))
    , rows_(std::move(rows))
{
}

void ListedRows::read(qint64 row, std::vector<std::optional<QString>>& cells) const
{
    Q_ASSERT(row >= 0 && row < rowCount());
    cells = rows_[size_t(row)];
    // A short stored row is padded with nullopt and a long one is cut, so cells always has one
    // entry per column.
    cells.resize(size_t(columns_.size()));
}
