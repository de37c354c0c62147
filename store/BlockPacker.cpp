/*
 * Runs a worker thread that takes Job pointers from a deque guarded by mutex_, packs each one and
 * signals finished_; without a thread, submit packs at once. The same loop makes memory for one
 * chunk when prepareChunk sets chunkWanted_, but only while the queue is empty, so jobs go first.
 * A job's results are published through its atomic done flag with release and acquire ordering.
 */
#include "store/BlockPacker.h"

#include "store/BlockArena.h"
#include "store/CellBlock.h"

#include <new>
#include <utility>

BlockPacker::BlockPacker(bool threaded)
{
    if (threaded)
        thread_ = std::thread([this] { run(); });
}

BlockPacker::~BlockPacker()
{
    // Made without a thread, there is no thread to end and no chunk is ever made.
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        // run ends only with the queue empty, so jobs still queued are packed before the join
        // returns.
        ending_ = true;
    }
    submitted_.notify_one();
    thread_.join();
    // After the join, run no longer touches chunk_, so a chunk made but never taken can be freed
    // here.
    GrowMemory::release(chunk_, BlockArena::kChunkBytes);
}

void BlockPacker::pack(Job& job)
{
    const size_t size = job.raw.size();
    if (!job.hashed)
        job.hash = CellBlock::hash(job.raw.data(), size);
    const size_t bound = CellBlock::compressBound(size);
    // packed only grows, so a job that is reused keeps its buffer.
    if (job.packed.size() < bound)
        job.packed.resize(bound);
    job.packedSize = CellBlock::compress(job.raw.data(), size, job.packed.data());
    // The release store makes hash, packed and packedSize visible to any thread whose done() then
    // reads true.
    job.done.store(true, std::memory_order_release);
}

void BlockPacker::submit(Job& job)
{
    // A job is resubmitted with done reset. The mutex around the push hands that reset to the
    // thread as well.
    job.done.store(false, std::memory_order_relaxed);
    if (!thread_.joinable()) {
        pack(job);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(&job);
    }
    submitted_.notify_one();
}

bool BlockPacker::packWaiting()
{
    Job* job = nullptr;
    {
        const std::lock_guard lock(mutex_);
        // Popped under the lock, a job is taken by exactly one thread: this one or the packer's.
        if (queue_.empty())
            return false;
        job = queue_.front();
        queue_.pop_front();
    }
    pack(*job);
    return true;
}

void BlockPacker::wait(const Job& job)
{
    // A job already done returns without taking the lock.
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
        // At most one chunk is being made or lies ready at any time.
        if (chunkWanted_ || chunk_ != nullptr)
            return;
        chunkWanted_ = true;
        // This clears a discard left over from an earlier request.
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
    // If a chunk is still being made, chunkUnwanted_ has run free it when done instead of keeping
    // it.
    chunkUnwanted_ = chunkWanted_;
}

void BlockPacker::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // The jobs submitted are done before the packer ends: the snapshot
        // frees them only after.
        submitted_.wait(lock, [this] { return ending_ || !queue_.empty() || chunkWanted_; });
        // Jobs come first: memory is made, and the loop ends, only when no job waits.
        if (queue_.empty()) {
            if (ending_)
                return;
            // The lock is released while allocating, so submit, takeChunk and wait are not held
            // up.
            lock.unlock();
            char* memory = nullptr;
            try {
                // On bad_alloc, memory stays null and takeChunk then returns null.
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
        pack(*job);
        // Under the lock, so that a wait() cannot miss the notification
        // between looking at the job and sleeping.
        lock.lock();
        finished_.notify_all();
    }
}
