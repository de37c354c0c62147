#include "data/Snapshot.h"

#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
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

void* GrowMemory::resize(void* block, size_t oldBytes, size_t newBytes)
{
#ifdef __linux__
    if (isMapped(oldBytes) && isMapped(newBytes)) {
        void* moved = mremap(block, pageRounded(oldBytes), pageRounded(newBytes), MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        return moved;
    }
    if (isMapped(oldBytes) || isMapped(newBytes)) {
        // Crossing the threshold: a small copy at most, since one side is small.
        void* fresh = isMapped(newBytes)
            ? mmap(nullptr, pageRounded(newBytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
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
    if (grown == nullptr && newBytes > 0)
        throw std::bad_alloc();
    return grown;
}

void GrowMemory::release(void* block, size_t bytes)
{
    if (block == nullptr)
        return;
#ifdef __linux__
    if (isMapped(bytes)) {
        munmap(block, pageRounded(bytes));
        return;
    }
#endif
    std::free(block);
}
