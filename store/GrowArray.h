#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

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
    // A block of bytes, a whole number of huge pages, that starts on a huge
    // page and asks the system for huge pages: written from start to end, it
    // costs a fault per huge page instead of one per small page (where the
    // system has none, small pages as ever). Resized and freed as any block.
    static void* hugeBlock(size_t bytes);
    static constexpr size_t kHugePage = size_t(2) << 20;
    // Has the system provide the pages of block (of the given usable size)
    // from byte from up to byte to, in one call, before they are written: far
    // cheaper than a page fault for each on a virtual machine. Where the
    // system cannot, the pages come one fault at a time as they are written.
    static void provide(void* block, size_t bytes, size_t from, size_t to);
};

// A growable array of trivially copyable elements: filling a snapshot of
// millions of cells copies nothing twice. Large arrays have their pages
// provided a few at a time ahead of the writes (GrowMemory::provide).
template <typename T>
class GrowArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowArray() = default;
    ~GrowArray() { GrowMemory::release(data_, capacity_ * sizeof(T)); }
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;
    GrowArray(GrowArray&& other) noexcept { swap(other); }
    GrowArray& operator=(GrowArray&& other) noexcept
    {
        GrowArray gone;
        gone.swap(other);
        swap(gone);
        return *this;
    }
    void swap(GrowArray& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(provided_, other.provided_);
    }

    void append(const T* items, size_t count) { std::copy(items, items + count, extend(count)); }
    void push_back(T item) { *extend(1) = item; }
    // Makes room for count more elements at the end and returns the first of
    // them, for the caller to write.
    T* extend(size_t count)
    {
        const size_t size = size_ + count;
        if (size > capacity_)
            reallocate(std::max(size, capacity_ + capacity_ / 2 + 4096 / sizeof(T)));
        if (size * sizeof(T) > provided_)
            provide(size * sizeof(T));
        T* first = data_ + size_;
        size_ = size;
        return first;
    }
    // Drops the elements from size on.
    void truncate(size_t size)
    {
        Q_ASSERT(size <= size_);
        size_ = size;
    }
    // Empties the array and keeps its memory for what is appended next.
    void clear() { size_ = 0; }
    // Gives back the room beyond the elements held.
    void trim()
    {
        if (size_ < capacity_)
            reallocate(size_);
    }
    // Empties the array and gives back all its memory.
    void release() { GrowArray().swap(*this); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    T& operator[](size_t i)
    {
        Q_ASSERT(i < size_);
        return data_[i];
    }
    const T& operator[](size_t i) const
    {
        Q_ASSERT(i < size_);
        return data_[i];
    }
    const T& back() const { return (*this)[size_ - 1]; }

private:
    // Pages are provided this far beyond the last element written.
    static constexpr size_t kProvideAhead = size_t(2) << 20;

    void reallocate(size_t capacity)
    {
        const size_t bytes = capacity == 0 ? 0 : GrowMemory::usableBytes(capacity * sizeof(T));
        data_ = static_cast<T*>(GrowMemory::resize(data_, capacity_ * sizeof(T), bytes));
        capacity_ = bytes / sizeof(T);
        provided_ = std::min(provided_, bytes);
    }
    void provide(size_t neededBytes)
    {
        const size_t bytes = capacity_ * sizeof(T);
        const size_t to = std::min(bytes, std::max(neededBytes, provided_ + kProvideAhead));
        GrowMemory::provide(data_, bytes, provided_, to);
        provided_ = to;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t provided_ = 0; // bytes from the start whose pages are there (or need no providing)
};
