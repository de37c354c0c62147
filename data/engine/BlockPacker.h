#pragma once

#include "data/engine/GrowArray.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Prepares a snapshot's closed blocks for keeping, on a thread of its own, so
// that the statement goes on producing rows meanwhile: on a machine with two
// processors a load then takes about the time of stepping through the
// statement. A block that a result before held with the same cells is found by
// identify() (compared byte for byte) and need not be compressed; the snapshot
// looks for it before handing the block over, which costs less than the
// handing over; any other block is compressed. Where the machine has one
// processor, a block is prepared at once, in submit().
//
// The snapshot owns the jobs and hands them over one by one; while a job is
// submitted and not yet done, the packer's thread reads its cells and the
// blocks before and writes its results; the snapshot may read the job's cells
// only, and must leave the blocks before where they are.
class BlockPacker {
public:
    // A block of a result before, as a new block may match it.
    struct Earlier {
        uint64_t hash;
        const char* bytes; // compressed, or the cells themselves when stored
        uint32_t packedSize;
        uint32_t rawSize;
        bool stored;
        uint32_t result; // the snapshot's own numbers for the result and the block
        size_t block;
    };
    // The blocks before, sorted by hash.
    using EarlierBlocks = std::vector<Earlier>;

    struct Job {
        size_t block = 0;    // the snapshot's index of the block
        GrowArray<char> raw; // the block's cells, uncompressed
        const EarlierBlocks* earlier = nullptr;
        // Written by identify(): the cells' hash (CellBlock::hash) and the
        // block before with the same cells (an index into earlier).
        bool identified = false;
        uint64_t hash = 0;
        size_t match = kNoMatch;
        // Written by the packer for a block without a match: the compressed
        // cells (packedSize bytes of packed), or packedSize 0 when
        // compressing would not make them fewer bytes.
        std::vector<char> packed;
        size_t packedSize = 0;
        std::atomic<bool> done{false};
    };
    static constexpr size_t kNoMatch = SIZE_MAX;

    BlockPacker();
    // Waits for the jobs submitted, then ends the thread.
    ~BlockPacker();
    BlockPacker(const BlockPacker&) = delete;
    BlockPacker& operator=(const BlockPacker&) = delete;

    // Has job prepared; jobs are done in the order submitted.
    void submit(Job& job);
    // Whether job is done (then its results may be read).
    static bool done(const Job& job) { return job.done.load(std::memory_order_acquire); }
    // Waits until job, submitted before, is done.
    void wait(const Job& job);
    // Finds the hash of job's cells and the block before with the same cells,
    // on the calling thread; scratch is memory for decompressing blocks before.
    static void identify(Job& job, std::vector<char>& scratch);
    // Prepares job on the calling thread, as the packer would (for a job never
    // submitted): identifies it unless that was done, and compresses it
    // unless it matched.
    static void pack(Job& job, std::vector<char>& scratch);
    // Compresses job's cells on the calling thread, whatever it matched.
    static void compress(Job& job);

    // Has the thread make memory for an arena's next chunk
    // (BlockArena::newChunkMemory()) once the jobs submitted are done, unless
    // it has some made or is making it.
    void prepareChunk();
    // The memory made, when it is ready (else null); the caller owns it.
    char* takeChunk();
    // Frees the memory made, and what is being made once it is.
    void discardChunk();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable submitted_; // a job came, or the packer ends
    std::condition_variable finished_;  // a job is done
    std::deque<Job*> queue_;
    bool ending_ = false;
    bool chunkWanted_ = false;   // prepareChunk() was called, and the chunk is not yet made
    bool chunkUnwanted_ = false; // discardChunk() was called meanwhile
    char* chunk_ = nullptr;      // made, not yet taken
    std::vector<char> scratch_;  // the thread's
    std::thread thread_;         // none on a machine with one processor
};
