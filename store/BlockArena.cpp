/*
 * Hands out room for compressed blocks in chunks and gives a chunk back once none of its bytes is
 * held. reserve returns room at the used end of the filling chunk, opening a new chunk when the
 * room is too small. The caller writes the block and then calls keep, which adds the bytes to both
 * used and held. release lowers held only, so used never shrinks and a Place stays valid until its
 * chunk is freed. A chunk of kChunkBytes takes the spare memory set by addSpare, or else a fresh
 * huge block; a larger block gets a chunk sized for it alone.
 */
#include "store/BlockArena.h"

#include "store/GrowArray.h"

#include <QtGlobal>

#include <algorithm>
#include <utility>

BlockArena::~BlockArena()
{
    for (const Chunk& c : chunks_)
        GrowMemory::release(c.data, c.size);
    // The spare belongs to the arena until newChunk takes it, so it is freed here too.
    releaseSpare();
}

char* BlockArena::newChunkMemory()
{
    // A chunk is written from start to end: huge pages, provided at once.
    auto* memory = static_cast<char*>(GrowMemory::hugeBlock(kChunkBytes));
    GrowMemory::provide(memory, kChunkBytes, 0, kChunkBytes);
    return memory;
}

bool BlockArena::wantsSpare() const
{
    // Example: in a chunk of 4 MiB this turns true once more than 2 MiB is used, provided no spare
    // is waiting.
    return spare_ == nullptr && filling_ != kNone && chunks_[filling_].used > chunks_[filling_].size / 2;
}

void BlockArena::addSpare(char* memory)
{
    Q_ASSERT(spare_ == nullptr && memory != nullptr);
    spare_ = memory;
}

void BlockArena::releaseSpare()
{
    GrowMemory::release(spare_, kChunkBytes);
    spare_ = nullptr;
}

uint32_t BlockArena::newChunk(size_t bytes)
{
    Chunk chunk;
    if (bytes <= kChunkBytes) {
        chunk.size = kChunkBytes;
        // Made here, a chunk's pages come as they are first written: a small
        // result clears only the huge page it uses.
        chunk.data = spare_ != nullptr ? std::exchange(spare_, nullptr)
                                       : static_cast<char*>(GrowMemory::hugeBlock(kChunkBytes));
    } else {
        // The block's size is rounded up by usableBytes and provided at once, since the whole
        // chunk is written.
        chunk.size = GrowMemory::usableBytes(bytes);
        chunk.data = static_cast<char*>(GrowMemory::resize(nullptr, 0, chunk.size));
        GrowMemory::provide(chunk.data, chunk.size, 0, chunk.size);
    }
    // Empty slots are reused and slots never move, so the chunk indexes in existing Places stay
    // right.
    const auto empty = std::find_if(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return c.data == nullptr; });
    if (empty != chunks_.end()) {
        *empty = chunk;
        return uint32_t(empty - chunks_.begin());
    }
    // kNone marks "no chunk", so every index must stay below it.
    Q_ASSERT(chunks_.size() < kNone);
    chunks_.push_back(chunk);
    return uint32_t(chunks_.size() - 1);
}

void BlockArena::freeChunk(uint32_t chunk)
{
    Chunk& c = chunks_[chunk];
    GrowMemory::release(c.data, c.size);
    // The emptied slot has null data, which newChunk looks for. If it was the filling chunk, the
    // next reserve opens another.
    c = Chunk();
    if (filling_ == chunk)
        filling_ = kNone;
}

char* BlockArena::reserve(size_t bytes, Place& place)
{
    // No underflow is possible here, because used never exceeds size.
    if (filling_ == kNone || chunks_[filling_].size - chunks_[filling_].used < bytes) {
        // A chunk that cannot take the block is left with what it holds; a
        // block larger than a chunk gets one of its own.
        trim();
        filling_ = newChunk(bytes);
    }
    Chunk& c = chunks_[filling_];
    Q_ASSERT(c.used <= UINT32_MAX);
    place = {filling_, uint32_t(c.used)};
    return c.data + c.used;
}

void BlockArena::keep(const Place& place, size_t used)
{
    Chunk& c = chunks_[place.chunk];
    // keep applies only to the block last reserved: it must be in the filling chunk and start at
    // used.
    Q_ASSERT(place.chunk == filling_ && place.offset == c.used && c.used + used <= c.size);
    c.used += used;
    c.held += used;
}

void BlockArena::release(const Place& place, size_t bytes)
{
    Chunk& c = chunks_[place.chunk];
    Q_ASSERT(c.data != nullptr && bytes <= c.held && place.offset + bytes <= c.used);
    c.held -= bytes;
    // The filling chunk stays even with nothing held, since more blocks may go into it; trim
    // decides its fate later.
    if (c.held == 0 && place.chunk != filling_)
        freeChunk(place.chunk);
}

void BlockArena::trim()
{
    if (filling_ == kNone)
        return;
    Chunk& c = chunks_[filling_];
    if (c.held == 0) {
        freeChunk(filling_);
        return;
    }
    // Example: with 1 MiB used of 4 MiB, the chunk shrinks to usableBytes(1 MiB). resize may move
    // data, but Places hold offsets, so at() still finds each block.
    const size_t size = GrowMemory::usableBytes(c.used);
    if (size < c.size) {
        c.data = static_cast<char*>(GrowMemory::resize(c.data, c.size, size));
        c.size = size;
    }
    // What comes next goes into a new chunk: this one has no room left.
    filling_ = kNone;
}

size_t BlockArena::bytes() const
{
    // Counts the slot vector's capacity plus each chunk's size. The spare is not counted.
    size_t bytes = chunks_.capacity() * sizeof(Chunk);
    for (const Chunk& c : chunks_)
        bytes += c.size;
    return bytes;
}

void BlockArena::swap(BlockArena& other) noexcept
{
    chunks_.swap(other.chunks_);
    std::swap(filling_, other.filling_);
    std::swap(spare_, other.spare_);
}

size_t BlockArena::unheldBytes() const
{
    size_t bytes = 0;
    for (const Chunk& c : chunks_)
        bytes += c.used - c.held;
    return bytes;
}

size_t BlockArena::heldBytes() const
{
    size_t bytes = 0;
    for (const Chunk& c : chunks_)
        bytes += c.held;
    return bytes;
}
