#include "data/engine/GrowArray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

// Large blocks stay on small pages on purpose: asked for huge pages, a fresh
// process on a virtual machine whose host takes back freed memory pays far
// more for faulting them in than it saves (measured with kampelo-startup).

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
    if (isMapped(oldBytes) && isMapped(newBytes)) {
        void* moved = mremap(block, oldBytes, newBytes, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        return moved;
    }
    if (isMapped(oldBytes) || isMapped(newBytes)) {
        // Crossing the threshold: a small copy at most, since one side is small.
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
