// The packer's thread and the snapshot share the compressing: a job taken
// back from the thread's queue is packed on the caller's thread, and every
// job comes out as packing it alone would make it, exactly once.

#include "store/BlockPacker.h"
#include "store/CellBlock.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fills raw to bytes with words drawn from a small vocabulary, as cell texts
// are: they compress, but not to nothing.
void fillWithWords(GrowArray<char>& raw, size_t bytes, unsigned seed)
{
    static const std::vector<std::string> words{"offerte ", "tekening ", "polis ", "müller ", "straße ",
                                                "σοφία ",   "москва ",   "東京 ",  "2024 ",   "\n"};
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
    std::uniform_int_distribution<int> digit('0', '9');
    while (raw.size() < bytes) {
        const std::string& word = words[pick(random)];
        raw.append(word.data(), word.size());
        raw.push_back(char(digit(random)));
    }
    raw.truncate(bytes);
}

TEST(BlockPacker, JobsTakenBackFromTheThreadComeOutAsTheThreadMakesThem)
{
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "with one processor the packer has no thread to share with";
    // The first job keeps the thread busy for a while, so that the others
    // are still queued when the caller takes some back.
    std::vector<std::unique_ptr<BlockPacker::Job>> jobs;
    for (unsigned i = 0; i < 40; ++i) {
        auto job = std::make_unique<BlockPacker::Job>();
        job->block = i;
        fillWithWords(job->raw, i == 0 ? 256 * 1024 : 48 * 1024 + i * 977, i);
        if (i == 0) {
            // Repeated at a distance beyond the compressor's window (64 KiB),
            // so that compressing it takes as long as different bytes would.
            const std::string part(job->raw.data(), job->raw.size());
            while (job->raw.size() < (size_t(32) << 20))
                job->raw.append(part.data(), part.size());
        }
        jobs.push_back(std::move(job));
    }
    int takenBack = 0;
    {
        BlockPacker packer(true);
        for (auto& job : jobs)
            packer.submit(*job);
        while (packer.packWaiting())
            ++takenBack;
        for (const auto& job : jobs)
            packer.wait(*job);
    }
    EXPECT_GT(takenBack, 0);
    EXPECT_LT(takenBack, int(jobs.size()));
    for (const auto& job : jobs) {
        SCOPED_TRACE(job->block);
        ASSERT_TRUE(BlockPacker::done(*job));
        BlockPacker::Job alone;
        alone.raw.append(job->raw.data(), job->raw.size());
        BlockPacker::pack(alone);
        EXPECT_EQ(job->hash, alone.hash);
        ASSERT_EQ(job->packedSize, alone.packedSize);
        ASSERT_GT(job->packedSize, 0U);
        std::vector<char> back(job->raw.size());
        ASSERT_TRUE(CellBlock::decompress(job->packed.data(), job->packedSize, back.data(), back.size()));
        EXPECT_EQ(std::string(back.data(), back.size()), std::string(job->raw.data(), job->raw.size()));
    }
}

} // namespace
