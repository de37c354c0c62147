/*
 * Holds a result as its column names plus every cell's bytes in one UTF-8 buffer, with ends_
 * marking where each cell stops. A cell is read back through cell(), startOf() and endOf() as a
 * view into that buffer, and decoded only when asked. reset() increments generation_ and empties
 * both buffers, and finish() trims their spare capacity.
 */
#include "data/engine/Snapshot.h"

Snapshot::Snapshot(QStringList columnNames)
    : columns_(std::move(columnNames))
{
}

void Snapshot::reset(QStringList columnNames)
{
    columns_ = std::move(columnNames);
    ++generation_;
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
    // Names are matched without regard to case, and the first match wins.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::string_view Snapshot::utf8(int row, int column) const
{
    const size_t c = cell(row, column);
    const size_t start = startOf(c);
    return {buffer_.data() + start, endOf(c) - start};
}

QString Snapshot::decode(std::string_view v)
{
    // QString::fromUtf8 drops a leading byte-order mark; the value holds it.
    static constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (v.substr(0, kMark.size()) == kMark) {
        v.remove_prefix(kMark.size());
        return QChar(0xFEFF) + QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

QString Snapshot::textStart(int row, int column, size_t maxBytes) const
{
    const std::string_view v = utf8(row, column);
    if (v.size() <= maxBytes)
        return decode(v);
    // For "abé" (61 62 C3 A9) with maxBytes 3, v[3] is the continuation byte A9, so cut backs off
    // to 2 and the result is "ab…".
    size_t cut = maxBytes;
    // Back off continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80)
        --cut;
    return decode(v.substr(0, cut)) + QChar(0x2026);
}

size_t Snapshot::memoryBytes() const
{
    size_t names = 0;
    for (const QString& c : columns_)
        names += sizeof(QString) + size_t(c.capacity()) * sizeof(QChar);
    // Counts capacity rather than size, so space that is reserved but unused is included.
    return sizeof(*this) + buffer_.capacity() + ends_.capacity() * sizeof(uint64_t) + names;
}
