/*
 * Implements the snapshot's reads and upkeep. A cell is found by its row-major index into ends_,
 * and its bytes run from the previous cell's end to its own, with the null bit masked off.
 */
#include "data/Snapshot.h"

Snapshot::Snapshot(QStringList columnNames)
    : columns_(std::move(columnNames))
{
}

void Snapshot::reset(QStringList columnNames)
{
    columns_ = std::move(columnNames);
    buffer_.clear();
    ends_.clear();
}

void Snapshot::finish()
{
    buffer_.trim();
    ends_.trim();
}

int Snapshot::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::string_view Snapshot::utf8(int row, int column) const
{
    const size_t c = cell(row, column);
    const size_t start = startOf(c);
    // Example: with ends 3 and 7, cell 1 spans bytes 3 up to 7, four bytes long.
    const size_t end = size_t(ends_[c] & ~kNullBit);
    return {buffer_.data() + start, end - start};
}

QString Snapshot::text(int row, int column) const
{
    const std::string_view v = utf8(row, column);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

size_t Snapshot::memoryBytes() const
{
    size_t names = 0;
    for (const QString& c : columns_)
        names += sizeof(QString) + size_t(c.capacity()) * sizeof(QChar);
    return sizeof(*this) + buffer_.capacity() + ends_.capacity() * sizeof(uint64_t) + names;
}
