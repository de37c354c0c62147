#pragma once

// The snapshot's inside, for the store's own sources only: how its rows lie
// in blocks (CellBlock), where the compressed blocks are kept (BlockArena) and
// the thread that compresses them (BlockPacker).

#include "store/BlockArena.h"
#include "store/BlockPacker.h"
#include "store/CellBlock.h"
#include "store/GrowArray.h"
#include "store/Snapshot.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct Snapshot::Impl {
    Impl(QStringList columnNames, Packing packing);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void append(Kind kind, const char* data, size_t size)
    {
        Q_ASSERT(columnCount_ > 0);
        Q_ASSERT(kind <= Kind::Real);
        if (size > limit_ || closedBytes_ + large_.size() + open_.size() + CellBlock::kMaxHeader > limit_ - size)
            throw TooLarge(limit_);
        const bool large = size >= CellBlock::kLargeCell;
        char* header = open_.extend(CellBlock::kMaxHeader);
        open_.truncate(open_.size() - CellBlock::kMaxHeader + CellBlock::putHeader(header, size, uint8_t(kind), large));
        if (large)
            large_.append(data, size);
        else
            open_.append(data, size);
        textBytes_ += size;
        if (++cellInRow_ == columnCount_)
            endRow();
        assertSound([this] { return checkRows(); });
    }
    void reset(QStringList columnNames);
    void finish();
    bool restorePrevious();
    bool setOrder(std::vector<int> storedRows);
    bool replaceRow(int row, const std::vector<Cell>& cells);
    void setDeleted(int row, bool deleted);
    size_t memoryBytes() const;

    // The checks of the invariants, each returning the first fault it finds
    // (named by its kind) or nothing: of block i (its rows, place, large
    // cells and packed bytes), of the blocks with the packer, of the row
    // count, order and changed rows (as far as each costs O(1)), and of all
    // of it.
    std::string checkBlock(size_t i) const;
    std::string checkQueue() const;
    std::string checkRows() const;
    std::string checkOrder() const;
    std::string checkChanges() const;
    std::string check() const;
    // In a build with assertions, runs check (one of the above) and stops on
    // the fault it finds; in a build without, costs nothing.
    template <typename Check>
    static void assertSound([[maybe_unused]] const Check& check)
    {
#ifndef QT_NO_DEBUG
        const std::string fault = check();
        Q_ASSERT_X(fault.empty(), "Snapshot", fault.c_str());
#endif
    }

    // A block ends after a row that brings it to kBlockBytes or more when
    // CellBlock::endsBlock() says so for that row, and at kMaxBlockBytes at
    // the latest.
    static constexpr size_t kBlockBytes = size_t(48) << 10;
    static constexpr size_t kMaxBlockBytes = size_t(192) << 10;
    // Blocks kept decompressed for reading.
    static constexpr size_t kDecodedBlocks = 4;
    // Blocks handed to the packer and not yet placed, at most: when the
    // packer falls behind, the rows wait for it.
    static constexpr size_t kMaxPending = 8;
    // Jobs kept with their memory once a result is in, for the next one.
    static constexpr size_t kSpareJobsKept = 2;

    // A compressed block: its rows from firstRow up to the next block's.
    struct Block {
        uint64_t firstRow;
        uint64_t largeStart; // its first large cell starts here in large_
        uint64_t hash;       // of its cells, large ones by size only
        BlockArena::Place place;
        uint32_t packedSize;
        uint32_t rawSize; // its cells' bytes before compression
        bool stored;      // kept uncompressed, since compressing did not make it smaller
        bool pending;     // with the packer: its cells are in its job, not yet in the arena
        bool takenOver;   // from a result before, which held it first
    };
    // The view order: shown row i is stored row order[i], and stored row j is
    // shown as row shown[j] (both empty for the stored order).
    struct Order {
        std::vector<int> order;
        std::vector<int> shown;
    };
    // The rows changed in place, by stored row: cells replaced, and rows
    // marked deleted.
    struct Replaced {
        std::vector<Kind> kinds;
        std::vector<std::string> bytes;
    };
    struct Changes {
        std::unordered_map<uint64_t, Replaced> replaced;
        std::vector<bool> deleted; // as long as the last stored row marked
        size_t deletedCount = 0;
    };
    // The blocks of the result before, while a reset snapshot fills again.
    struct Previous;
    // A block as read: its cells decompressed.
    struct Decoded {
        uint64_t generation = 0;
        size_t block = SIZE_MAX;
        size_t openCells = 0; // for the block still being filled: its cells when read, else 0
        uint64_t lastUse = 0;
        std::vector<char> bytes;
        std::vector<CellBlock::Cell> cells;
    };
    struct Located {
        const char* data;
        uint32_t size;
        uint8_t kind;
    };

    void endRow();
    // Closes the block being filled: takes it over from a result before that
    // held the same cells, or hands it to the packer to be compressed (for a
    // result of one block, compresses it at once).
    void closeBlock(bool last);
    // Takes over a block of a result before whose cells are block's (by hash,
    // then byte for byte).
    bool reuse(Block& block);
    // Empties the block being filled for the rows that come next.
    void startBlock();
    // Places the blocks that the packer is done with in the arena, in order.
    // Until at most keep blocks are pending, packs those the packer has not
    // started, and waits for it only when it has them all in hand.
    void placePacked(size_t keep);
    // Gives the blocks of a result before that no block took over back to the arena.
    void drop(const Previous& before);
    // Once a result is in: keeps of the results before the one with the most
    // blocks not taken over, when they are more than twice the new result's,
    // and drops the others. A narrow search thus keeps the blocks of the
    // whole table for when every record comes back.
    void keepPreviousIfLarger();
    // The block that holds stored row (blocks_.size() for the block being filled).
    size_t blockOf(uint64_t row) const;
    uint64_t firstRowOf(size_t block) const
    {
        return block < blocks_.size() ? blocks_[block].firstRow : openFirstRow_;
    }
    const Decoded& decoded(size_t block) const;
    // The cell of shown row and column.
    Located cell(int row, int column) const;
    int storedRow(int shownRow) const
    {
        Q_ASSERT(shownRow >= 0 && uint64_t(shownRow) < rows_);
        return size_t(shownRow) < order_.order.size() ? order_.order[size_t(shownRow)] : shownRow;
    }
    int shownRow(int storedRow) const
    {
        Q_ASSERT(storedRow >= 0 && uint64_t(storedRow) < rows_);
        return size_t(storedRow) < order_.shown.size() ? order_.shown[size_t(storedRow)] : storedRow;
    }

    QStringList columns_;
    size_t columnCount_ = 0;
    Packing packing_;
    size_t limit_ = machineLimit();
    // The bytes of the closed blocks: compressed, or as handed to the packer.
    size_t closedBytes_ = 0;
    bool finished_ = false; // finish() came after the last reset
    uint64_t generation_ = 0;
    uint64_t rows_ = 0;
    size_t textBytes_ = 0;
    Order order_;
    Changes changes_;

    BlockArena arena_; // the closed blocks' bytes
    GrowArray<Block> blocks_;
    GrowArray<char> large_; // the large cells' bytes, in the order of the cells
    GrowArray<char> open_;  // the cells of the block being filled, uncompressed
    size_t cellInRow_ = 0;  // cells of the row being filled that are in
    size_t rowStart_ = 0;   // where in open_ that row starts
    uint64_t openFirstRow_ = 0;
    uint64_t openLargeStart_ = 0;
    // The results before whose blocks a new result may take over, newest
    // last: the one just before, and an older, larger one kept.
    std::vector<std::unique_ptr<Previous>> previous_;
    size_t takenOver_ = 0;
    // The blocks of results before that this result took over: the result
    // and the block's index there.
    std::vector<std::pair<Previous*, size_t>> takenFrom_;
    std::vector<char> scratch_; // a block of a result before, decompressed to be compared
    // The blocks with the packer, in order, and jobs done with for reuse.
    std::deque<std::unique_ptr<BlockPacker::Job>> pending_;
    std::vector<std::unique_ptr<BlockPacker::Job>> spareJobs_;
    // Made with the first block of a result of more than one; ends (waiting
    // for its jobs) before the jobs are freed.
    std::unique_ptr<BlockPacker> packer_;

    mutable std::array<Decoded, kDecodedBlocks> decoded_;
    mutable uint64_t reads_ = 0;
    mutable size_t lastBlock_ = 0; // the block of the last row read, tried first
};
