#include "data/Snapshot.h"

#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
constexpr size_t kMapFrom = size_t(1) << 20;  // blocks from 1 MiB on are mapped
constexpr size_t kHugePage = size_t(2) << 20; // mapped blocks start on a huge-page boundary
constexpr size_t kHugeFrom = size_t(8) << 20; // and from 8 MiB on come in whole huge pages

size_t roundedUp(size_t bytes, size_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

bool isMapped(size_t bytes)
{
    return bytes >= kMapFrom;
}

// The size a mapped block of bytes gets: whole huge pages for a large block, so
// that all of it can be backed by them (at most 1/4 more than asked for), whole
// small pages below that.
size_t mappedSize(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return roundedUp(bytes, bytes >= kHugeFrom ? kHugePage : page);
}

// Fresh anonymous memory of bytes (a multiple of the page size) that starts on
// a huge-page boundary, so that the system can back it with huge pages.
void* mapAligned(size_t bytes)
{
    const size_t span = bytes + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = roundedUp(start, kHugePage);
    // The unaligned head and the tail beyond bytes go back at once. Unmapping
    // whole pages of a private anonymous mapping cannot fail.
    if (aligned > start)
        munmap(raw, aligned - start);
    if (aligned + bytes < start + span)
        munmap(reinterpret_cast<void*>(aligned + bytes), start + span - aligned - bytes);
    void* block = reinterpret_cast<void*>(aligned);
    // Where transparent huge pages are off or absent this fails, and 4 KiB pages
    // serve as before, only with more page faults: nothing else to do.
    if (madvise(block, bytes, MADV_HUGEPAGE) != 0) {
    }
    return block;
}

// Moves and grows a mapped block to a fresh huge-page-aligned place: the page
// tables move, whole huge pages stay whole, and no byte is copied.
void* remapGrown(void* block, size_t oldBytes, size_t newBytes)
{
    // In place when the addresses after the block are free.
    void* grown = mremap(block, oldBytes, newBytes, 0);
    if (grown != MAP_FAILED)
        return grown;
    void* target = mapAligned(newBytes);
    void* moved = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        munmap(target, newBytes);
        throw std::bad_alloc();
    }
    return moved;
}
#endif

} // namespace

size_t GrowMemory::usableBytes(size_t bytes)
{
#ifdef __linux__
    if (isMapped(bytes))
        return mappedSize(bytes);
#endif
    return bytes;
}

void* GrowMemory::resize(void* block, size_t oldBytes, size_t newBytes)
{
    if (newBytes == 0) {
        release(block, oldBytes);
        return nullptr;
    }
#ifdef __linux__
    if (isMapped(oldBytes) && isMapped(newBytes)) {
        if (newBytes > oldBytes)
            return remapGrown(block, oldBytes, newBytes);
        // Shrinking in place keeps the start and so the alignment.
        void* shrunk = mremap(block, oldBytes, newBytes, 0);
        if (shrunk == MAP_FAILED)
            throw std::bad_alloc();
        return shrunk;
    }
    if (isMapped(oldBytes) || isMapped(newBytes)) {
        // Crossing the threshold: a small copy at most, since one side is small.
        void* fresh = isMapped(newBytes) ? mapAligned(newBytes) : std::malloc(newBytes);
        if (fresh == nullptr)
            throw std::bad_alloc();
        if (block)
            std::memcpy(fresh, block, std::min(oldBytes, newBytes));
        release(block, oldBytes);
        return fresh;
    }
#endif
    void* grown = std::realloc(block, newBytes);
    if (grown == nullptr)
        throw std::bad_alloc();
    return grown;
}

void GrowMemory::release(void* block, size_t bytes)
{
    if (block == nullptr)
        return;
#ifdef __linux__
    if (isMapped(bytes)) {
        // Unmapping a whole mapping that this class made cannot fail.
        munmap(block, bytes);
        return;
    }
#endif
    std::free(block);
}

void GrowMemory::lendSpare(void* block, size_t usedBytes, size_t bytes)
{
#ifdef __linux__
    if (block == nullptr || !isMapped(bytes))
        return;
    // Whole huge pages only, so that none is split into small ones.
    const size_t from = roundedUp(usedBytes, kHugePage);
    bytes = bytes / kHugePage * kHugePage;
    if (from >= bytes)
        return;
    // Without MADV_FREE (older kernels) the pages simply stay, as they would
    // without this call: nothing else to do.
    if (madvise(static_cast<char*>(block) + from, bytes - from, MADV_FREE) != 0) {
    }
#else
    (void)block;
    (void)usedBytes;
    (void)bytes;
#endif
}
