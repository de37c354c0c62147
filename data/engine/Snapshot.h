#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <type_traits>

// Memory for GrowArray: small blocks from malloc, large ones mapped straight
// from the system, so that growing and shrinking them remaps pages in place
// instead of copying their contents.
class GrowMemory {
public:
    // The bytes that a block asked for with the given size really holds (a
    // large block is rounded up to whole pages); at least bytes.
    static size_t usableBytes(size_t bytes);
    // Resizes block (null for none) from oldBytes to newBytes, both as returned
    // by usableBytes(), keeping the first min(oldBytes, newBytes) bytes. Returns
    // the block, which may have moved; raises std::bad_alloc when out of memory.
    static void* resize(void* block, size_t oldBytes, size_t newBytes);
    // Frees block of the given usable size (nothing for null).
    static void release(void* block, size_t bytes);
    // Tells the system that the bytes of block from usedBytes up to its usable
    // size are not needed for now: it may take their pages back when memory runs
    // short, and until it does, writing them again costs no page fault.
    static void lendSpare(void* block, size_t usedBytes, size_t bytes);
};

// A growable array of trivially copyable elements: filling a snapshot of
// millions of cells copies nothing twice.
template <typename T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowArray() = default;
    ~GrowArray() { GrowMemory::release(data_, capacity_ * sizeof(T)); }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;

    void append(const T* items, size_t count)
    {
        if (size_ + count > capacity_)
            reallocate(std::max(size_ + count, capacity_ + capacity_ / 2 + 4096 / sizeof(T)));
        std::copy(items, items + count, data_ + size_);
        size_ += count;
    }
    void push_back(T item) { append(&item, 1); }
    // Empties the array and keeps its memory for what is appended next.
    void clear()
    {
        written_ = std::max(written_, size_);
        size_ = 0;
    }
    // Gives back the room that was never written, and lends the system the room
    // that earlier, larger contents wrote: a later fill as large as those finds
    // its pages in place instead of faulting them in again.
    void trim()
    {
        written_ = std::max(written_, size_);
        if (written_ < capacity_)
            reallocate(written_);
        if (size_ < capacity_)
            GrowMemory::lendSpare(data_, size_ * sizeof(T), capacity_ * sizeof(T));
    }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    const T& operator[](size_t i) const { return data_[i]; }

private:
    void reallocate(size_t capacity)
    {
        const size_t bytes = capacity == 0 ? 0 : GrowMemory::usableBytes(capacity * sizeof(T));
        data_ = static_cast<T*>(GrowMemory::resize(data_, capacity_ * sizeof(T), bytes));
        capacity_ = bytes / sizeof(T);
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t written_ = 0; // the most elements ever held since the memory was taken
};

// The rows of one result, held after the statement that produced them is gone.
// All cell values sit in one buffer, exactly as the engine gave their bytes;
// each cell is known by its end offset, whose top bits tell what kind of value
// it holds. A cell becomes a QString only when it is read.
class Snapshot {
public:
    // What a cell holds. Text is UTF-8 as stored, which another program may
    // have left invalid; numbers are held as their decimal text.
    enum class Kind : uint8_t { Text, Null, Blob, Integer, Real };

    explicit Snapshot(QStringList columnNames);

    // Empties the snapshot for a new result with these columns, keeping the
    // memory it holds, so that reloading a large table does not fault in fresh
    // pages for every reload.
    void reset(QStringList columnNames);
    // Counts the resets: rows read before a reset are gone after it.
    uint64_t generation() const { return generation_; }

    // Appends the next cell, row by row and column by column: a value of kind
    // made of size bytes at data.
    void append(Kind kind, const char* data, size_t size)
    {
        buffer_.append(data, size);
        ends_.push_back(uint64_t(buffer_.size()) | (uint64_t(kind) << kKindShift));
    }
    void appendText(const char* data, size_t size) { append(Kind::Text, data, size); }
    void appendNull() { ends_.push_back(uint64_t(buffer_.size()) | (uint64_t(Kind::Null) << kKindShift)); }
    // Once all cells are in: gives back the growth room that was never written,
    // and keeps the room that an earlier, larger result wrote (lent to the system,
    // which may take it back when memory runs short), so that reloading all rows
    // after a narrow search does not fault in every page again.
    void finish();

    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    int columnCount() const { return int(columns_.size()); }
    int rowCount() const { return columns_.isEmpty() ? 0 : int(ends_.size() / size_t(columns_.size())); }
    const QStringList& columnNames() const { return columns_; }
    // The column's index, found without regard to letter case; -1 when absent.
    int columnIndex(const QString& name) const;

    Kind kind(int row, int column) const { return Kind(ends_[cell(row, column)] >> kKindShift); }
    bool isNull(int row, int column) const { return kind(row, column) == Kind::Null; }
    // The cell's bytes as the engine gave them (empty for NULL).
    std::string_view utf8(int row, int column) const;
    // The cell as text (decode()); NULL reads as the empty string.
    QString text(int row, int column) const { return decode(utf8(row, column)); }

    // At most about maxBytes of the cell's start as text, cut at a character
    // boundary, with "…" added where it was cut: enough to fill a grid cell,
    // however long the value, at the cost of its first bytes only.
    QString textStart(int row, int column, size_t maxBytes) const;

    // UTF-8 bytes as text: a byte-order mark at the start is kept as the
    // character U+FEFF; invalid UTF-8 shows as U+FFFD.
    static QString decode(std::string_view utf8);

    // Bytes of cell text, and bytes the snapshot occupies in all.
    size_t textBytes() const { return buffer_.size(); }
    size_t memoryBytes() const;

private:
    // The kind sits in the top three bits of a cell's end offset.
    static constexpr int kKindShift = 61;
    static constexpr uint64_t kOffsetMask = (uint64_t(1) << kKindShift) - 1;
    size_t cell(int row, int column) const { return size_t(row) * size_t(columns_.size()) + size_t(column); }
    size_t endOf(size_t cellIndex) const { return size_t(ends_[cellIndex] & kOffsetMask); }
    size_t startOf(size_t cellIndex) const { return cellIndex == 0 ? 0 : endOf(cellIndex - 1); }

    QStringList columns_;
    uint64_t generation_ = 0;
    GrowArray<char> buffer_;
    GrowArray<uint64_t> ends_;
};
