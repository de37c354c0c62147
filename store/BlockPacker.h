#pragma once

#include "store/GrowArray.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Compresses a snapshot's closed blocks on a thread of its own, so that the
// statement goes on producing rows meanwhile: on a machine with two
// processors a load then takes about the time of stepping through the
// statement. Made without a thread (for a machine with one processor), it
// compresses a block at once, in submit(). The thread also makes the memory
// for the arena's next chunk when asked to.
//
// The snapshot owns the jobs and hands them over one by one; while a job is
// submitted and not yet done, the thread that packs it (the packer's, or the
// snapshot's after packWaiting() took it back) reads its cells and writes its
// results, and the snapshot may otherwise read its cells only.
class BlockPacker {
public:
    struct Job {
        size_t block = 0;    // the snapshot's index of the block
        GrowArray<char> raw; // the block's cells, uncompressed
        bool hashed = false; // hash holds the cells' hash already
        // Written by the packer: the cells' hash (CellBlock::hash), and the
        // compressed cells (packedSize bytes of packed), or packedSize 0 when
        // compressing would not make them fewer bytes.
        uint64_t hash = 0;
        std::vector<char> packed;
        size_t packedSize = 0;
        std::atomic<bool> done{false};
    };

    // With a thread of its own, or packing each job in submit().
    explicit BlockPacker(bool threaded);
    // Waits for the jobs submitted, then ends the thread.
    ~BlockPacker();
    BlockPacker(const BlockPacker&) = delete;
    BlockPacker& operator=(const BlockPacker&) = delete;

    // Has job hashed (unless it is) and compressed. The thread takes the jobs
    // in the order submitted; one taken back by packWaiting() is done sooner.
    void submit(Job& job);
    // Whether job is done (then its results may be read).
    static bool done(const Job& job) { return job.done.load(std::memory_order_acquire); }
    // Waits until job, submitted before, is done.
    void wait(const Job& job);
    // Hashes and compresses job on the calling thread, as the packer would
    // (for a job never submitted).
    static void pack(Job& job);
    // Takes back the oldest job submitted that the thread has not started,
    // and packs it on the calling thread; false when there is none. The
    // snapshot calls it where it would otherwise wait for the thread: when
    // the thread gets less processor time than the statement, the two
    // share its work instead.
    bool packWaiting();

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
    std::thread thread_;         // none when made without
};
