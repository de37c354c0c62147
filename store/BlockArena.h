#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Memory for a snapshot's compressed blocks: chunks of a few MiB from the
// system, each filled with one block after another. A block stays where it was
// written for as long as any result holds it, so that a reloaded result can
// take over the unchanged blocks of the one before without moving a byte; a
// chunk goes back to the system once none of its blocks is held.
class BlockArena {
public:
    // Where a block lies.
    struct Place {
        uint32_t chunk = 0;
        uint32_t offset = 0;
    };

    BlockArena() = default;
    ~BlockArena();
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    // Room for up to bytes, after the last block written (in a chunk of its
    // own when it would not fit in one); the caller writes the block there and
    // then keeps() the bytes it used.
    char* reserve(size_t bytes, Place& place);
    // The block last reserved at place takes used bytes of its room.
    void keep(const Place& place, size_t used);
    // A block of bytes at place is held no more.
    void release(const Place& place, size_t bytes);

    const char* at(const Place& place) const { return chunks_[place.chunk].data + place.offset; }
    // Whether bytes at place lie within what a chunk has written (to check
    // a block's place against).
    bool holds(const Place& place, size_t bytes) const
    {
        return place.chunk < chunks_.size() && chunks_[place.chunk].data != nullptr
            && place.offset <= chunks_[place.chunk].used && bytes <= chunks_[place.chunk].used - place.offset;
    }

    // The bytes of a chunk, as most chunks have.
    static constexpr size_t kChunkBytes = size_t(4) << 20; // two huge pages
    // Memory for a chunk of kChunkBytes, on huge pages and provided: making it
    // costs as much as clearing its bytes, which another thread may do ahead
    // (BlockPacker) while this one fills the chunk before.
    static char* newChunkMemory();
    // Whether the arena would take such memory now: it has none spare and
    // the chunk being filled is more than half full.
    bool wantsSpare() const;
    // Takes memory from newChunkMemory() for the next chunk.
    void addSpare(char* memory);
    // Frees the spare memory, if the arena has any.
    void releaseSpare();

    // Gives back the room that the chunk being filled has left over; the next
    // block goes into a new chunk.
    void trim();
    void swap(BlockArena& other) noexcept;

    // Bytes taken from the system; of these, the bytes of the blocks held, and
    // the bytes written for blocks that are held no more, which stay taken
    // until their chunk holds no block.
    size_t bytes() const;
    size_t heldBytes() const;
    size_t unheldBytes() const;

private:
    struct Chunk {
        char* data = nullptr;
        size_t size = 0;
        size_t used = 0; // bytes written, from the start
        size_t held = 0; // bytes of the blocks held
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    uint32_t newChunk(size_t bytes);
    void freeChunk(uint32_t chunk);

    std::vector<Chunk> chunks_; // a chunk given back leaves its slot empty for the next one
    uint32_t filling_ = kNone;  // the chunk that new blocks go into
    char* spare_ = nullptr;     // memory for the next chunk, from newChunkMemory()
};
