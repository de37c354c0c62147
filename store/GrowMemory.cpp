#include "store/GrowArray.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

// Large blocks that grow stay on small pages: they may be mostly unused room,
// which huge pages would make resident. Blocks written from start to end ask
// for huge pages (hugeBlock()): on a virtual machine a page fault costs
// microseconds, and so does the first write to each page provided in advance.

// ThreadSanitizer does not follow mremap: it keeps what it knew of the old
// addresses and knows nothing of the new ones, and then reports races that are
// none. Its build grows a mapped block by a fresh mapping and a copy, which it
// follows; every other build keeps mremap, which moves the pages without
// copying them.
#if defined(__SANITIZE_THREAD__)
#define KAMPELO_GROW_BY_COPY 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAMPELO_GROW_BY_COPY 1
#endif
#endif

namespace {

#ifdef __linux__
constexpr size_t kMapFrom = size_t(1) << 20; // blocks from 1 MiB on are mapped

size_t pageRounded(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

bool isMapped(size_t bytes)
{
    return bytes >= kMapFrom;
}
#endif

} // namespace

size_t GrowMemory::usableBytes(size_t bytes)
{
#ifdef __linux__
    if (isMapped(bytes))
        return pageRounded(bytes);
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
#ifndef KAMPELO_GROW_BY_COPY
    if (isMapped(oldBytes) && isMapped(newBytes)) {
        void* moved = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        return moved;
    }
#endif
    if (isMapped(oldBytes) || isMapped(newBytes)) {
        // Crossing the threshold: a small copy at most, since one side is
        // small (in the ThreadSanitizer build also growing a mapped block).
        void* fresh = isMapped(newBytes)
            ? mmap(nullptr, newBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
            : std::malloc(newBytes);
        if (fresh == MAP_FAILED || fresh == nullptr)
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

void* GrowMemory::hugeBlock(size_t bytes)
{
    Q_ASSERT(bytes % kHugePage == 0);
#ifdef __linux__
    // Mapped with a huge page to spare, whose room before and after the
    // boundaries goes back at once.
    void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char* start = static_cast<char*>(mapped);
    char* aligned = start + (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
    // Unmapping part of a mapping that was just made cannot fail.
    if (aligned > start)
        munmap(start, size_t(aligned - start));
    if (char* end = start + bytes + kHugePage; end > aligned + bytes)
        munmap(aligned + bytes, size_t(end - (aligned + bytes)));
    // Without transparent huge pages (or with them switched off) the block
    // keeps small pages: nothing to do.
    if (madvise(aligned, bytes, MADV_HUGEPAGE) != 0) { }
    return aligned;
#else
    return resize(nullptr, 0, usableBytes(bytes));
#endif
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

void GrowMemory::provide(void* block, size_t bytes, size_t from, size_t to)
{
#ifdef __linux__
    if (block == nullptr || !isMapped(bytes))
        return;
    // Whole pages: the page that holds from, unless from starts it, was
    // provided by the call that ended at from, or written.
    const size_t first = pageRounded(from);
    const size_t last = std::min(pageRounded(to), bytes);
    if (first >= last)
        return;
    // A kernel older than 5.14 refuses: the pages then come one fault at a time as
    // they are written, as without this call.
    if (madvise(static_cast<char*>(block) + first, last - first, MADV_POPULATE_WRITE) != 0) { }
#else
    (void)block;
    (void)bytes;
    (void)from;
    (void)to;
#endif
}
