/*
 * Runs each block's packing in the order submit() is called: on the worker thread when there is
 * one, else at once on the caller's. For each job it hashes the cells, finds a byte-equal earlier
 * block, and compresses the job only when none matched. It then sets done with release ordering so
 * that done() and wait() see the results. When no job is queued, the same thread can allocate an
 * arena chunk asked for by prepareChunk(); takeChunk() hands it over and discardChunk() frees it.
 * All state shared with the thread is guarded by mutex_.
 */
#include "data/engine/BlockPacker.h"

#include "data/engine/BlockArena.h"
#include "data/engine/CellBlock.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

BlockPacker::BlockPacker()
{
    // hardware_concurrency() returns 0 when the count is unknown, and then, as with one processor,
    // no thread is started and submit() packs inline.
    if (std::thread::hardware_concurrency() > 1)
        thread_ = std::thread([this] { run(); });
}

BlockPacker::~BlockPacker()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    submitted_.notify_one();
    thread_.join();
    // After the join no other thread touches chunk_, so a chunk made but never taken is freed here
    // without the lock.
    GrowMemory::release(chunk_, BlockArena::kChunkBytes);
}

namespace {

// Whether the block before e holds exactly the cells in raw.
bool sameCells(const BlockPacker::Earlier& e, std::string_view raw, std::vector<char>& scratch)
{
    if (e.rawSize != raw.size())
        return false;
    // A stored block is the cells themselves; any other is decompressed into scratch, which grows
    // to the largest raw size seen and never shrinks.
    if (e.stored)
        return std::string_view(e.bytes, e.packedSize) == raw;
    if (scratch.size() < raw.size())
        scratch.resize(raw.size());
    return CellBlock::decompress(e.bytes, e.packedSize, scratch.data(), raw.size())
        && std::string_view(scratch.data(), raw.size()) == raw;
}

} // namespace

void BlockPacker::compress(Job& job)
{
    const size_t size = job.raw.size();
    const size_t bound = CellBlock::compressBound(size);
    if (job.packed.size() < bound)
        job.packed.resize(bound);
    job.packedSize = CellBlock::compress(job.raw.data(), size, job.packed.data());
}

void BlockPacker::identify(Job& job, std::vector<char>& scratch)
{
    const std::string_view raw(job.raw.data(), job.raw.size());
    job.hash = CellBlock::hash(raw.data(), raw.size());
    job.match = kNoMatch;
    job.identified = true;
    if (job.earlier == nullptr)
        return;
    const EarlierBlocks& earlier = *job.earlier;
    // lower_bound finds the first entry with this hash; the loop then compares every entry sharing
    // it, since different cells can share a hash, and the first byte-equal one wins.
    auto e = std::lower_bound(earlier.begin(), earlier.end(), job.hash,
                              [](const Earlier& a, uint64_t hash) { return a.hash < hash; });
    for (; e != earlier.end() && e->hash == job.hash; ++e)
        if (sameCells(*e, raw, scratch)) {
            job.match = size_t(e - earlier.begin());
            return;
        }
}

void BlockPacker::pack(Job& job, std::vector<char>& scratch)
{
    if (!job.identified)
        identify(job, scratch);
    // A matched job keeps packedSize 0, so a size left from a previous use of the job is never
    // read.
    job.packedSize = 0;
    if (job.match == kNoMatch)
        compress(job);
    job.done.store(true, std::memory_order_release);
}

void BlockPacker::submit(Job& job)
{
    // Relaxed is enough here: the mutex hand-off in the queue, or the inline pack(), orders this
    // store before the later release.
    job.done.store(false, std::memory_order_relaxed);
    if (!thread_.joinable()) {
        pack(job, scratch_);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(&job);
    }
    submitted_.notify_one();
}

void BlockPacker::wait(const Job& job)
{
    if (done(job))
        return;
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&job] { return done(job); });
}

void BlockPacker::prepareChunk()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        if (chunkWanted_ || chunk_ != nullptr)
            return;
        chunkWanted_ = true;
        chunkUnwanted_ = false;
    }
    submitted_.notify_one();
}

char* BlockPacker::takeChunk()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(chunk_, nullptr);
}

void BlockPacker::discardChunk()
{
    const std::lock_guard lock(mutex_);
    GrowMemory::release(std::exchange(chunk_, nullptr), BlockArena::kChunkBytes);
    // chunkUnwanted_ is set only while a chunk is being made, so run() frees that chunk on arrival
    // instead of keeping it.
    chunkUnwanted_ = chunkWanted_;
}

void BlockPacker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // The jobs submitted are done before the packer ends: the snapshot
        // frees them only after.
        submitted_.wait(lock, [this] { return ending_ || !queue_.empty() || chunkWanted_; });
        // Jobs are served first, so a chunk is made only once the queue is empty, and the thread
        // ends only with no job left.
        if (queue_.empty()) {
            if (ending_)
                return;
            // The allocation runs unlocked so that submit() and wait() are not held up by it.
            lock.unlock();
            char* memory = nullptr;
            try {
                memory = BlockArena::newChunkMemory();
            } catch (const std::bad_alloc&) {
                // The arena then makes the chunk itself, and says so if it cannot.
            }
            lock.lock();
            chunkWanted_ = false;
            if (chunkUnwanted_)
                GrowMemory::release(memory, BlockArena::kChunkBytes);
            else
                chunk_ = memory;
            chunkUnwanted_ = false;
            continue;
        }
        Job* job = queue_.front();
        queue_.pop_front();
        lock.unlock();
        pack(*job, scratch_);
        // Under the lock, so that a wait() cannot miss the notification
        // between looking at the job and sleeping.
        lock.lock();
        finished_.notify_all();
    }
}
