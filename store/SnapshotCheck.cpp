// The snapshot's invariants: what its blocks, rows, packer queue and view
// order must be for every cell to read back as it came. The checks name the
// first fault they find; the store asserts them at the end of its operations
// (on the blocks an operation touched, or all of them where that costs no
// more than the operation did) and its tests call them directly.

#include "store/SnapshotImpl.h"

#include <algorithm>
#include <string>

namespace {

std::string number(uint64_t n)
{
    return std::to_string(n);
}

} // namespace

// Checks block i against its neighbours and its own bytes, returning at the first fault: its rows
// lie below the next block's first row, its large cells within large_, and its bytes (the packer's
// job while pending, else the arena's, as stored or decompressed) parse into exactly one cell per
// column of its rows, whose large cells end where the next block's begin.
std::string Snapshot::Impl::checkBlock(size_t i) const
{
    const Block& b = blocks_[i];
    const std::string name = "block " + number(i);
    // For the last closed block the bound is the first row of the block being filled. Example:
    // blocks from rows 0 and 120, with rows being filled from 250, give block 1 the rows 120 to
    // 249.
    const uint64_t end = firstRowOf(i + 1);
    if ((i == 0 && b.firstRow != 0) || b.firstRow >= end)
        return "block offset: " + name + " starts at row " + number(b.firstRow) + ", and the rows after it at "
            + number(end);
    const uint64_t largeEnd = i + 1 < blocks_.size() ? blocks_[i + 1].largeStart : openLargeStart_;
    if (b.largeStart > largeEnd || largeEnd > large_.size())
        return "block offset: " + name + "'s large cells lie from byte " + number(b.largeStart) + " to "
            + number(largeEnd) + " of the " + number(large_.size()) + " bytes of large cells";
    if (b.rawSize == 0)
        return "block offset: " + name + " holds no bytes";

    // Its cells, from the packer's job or from the arena.
    const char* raw = nullptr;
    std::vector<char> bytes;
    if (b.pending) {
        const BlockPacker::Job* job = nullptr;
        for (const auto& pending : pending_)
            if (pending->block == i)
                job = pending.get();
        if (job == nullptr)
            return "pending block: " + name + " is marked pending, and no job of the packer holds it";
        // While pending, only the size is compared; the hash is checked once the block lies in the
        // arena.
        if (job->raw.size() != b.rawSize)
            return "pending block: " + name + "'s job holds " + number(job->raw.size()) + " bytes, the block "
                + number(b.rawSize);
        raw = job->raw.data();
    } else {
        if (!arena_.holds(b.place, b.packedSize))
            return "block offset: " + name + " lies at byte " + number(b.place.offset) + " of chunk "
                + number(b.place.chunk) + " with " + number(b.packedSize) + " bytes, beyond what the chunk holds";
        const char* packed = arena_.at(b.place);
        if (b.stored) {
            if (b.packedSize != b.rawSize)
                return "packed word: " + name + " is stored as it is in " + number(b.packedSize) + " bytes, its cells "
                    + number(b.rawSize);
            raw = packed;
        } else {
            bytes.resize(b.rawSize);
            if (!CellBlock::decompress(packed, b.packedSize, bytes.data(), b.rawSize))
                return "packed word: " + name + "'s " + number(b.packedSize) + " packed bytes do not come to its "
                    + number(b.rawSize) + " bytes of cells";
            raw = bytes.data();
        }
        // The hash covers large cells by size only, so this catches changes to the block's own
        // bytes but not to those in large_.
        if (CellBlock::hash(raw, b.rawSize) != b.hash)
            return "packed word: " + name + "'s cells are not those it was made of (their hash differs)";
    }
    std::vector<CellBlock::Cell> cells;
    if (!CellBlock::parse(raw, b.rawSize, b.largeStart, cells))
        return "packed word: " + name + "'s bytes are not a whole number of cells";
    // Each row needs one cell per column: rows 120 to 249 with 3 columns need 130 * 3 = 390 cells.
    if (cells.size() != (end - b.firstRow) * columnCount_)
        return "block offset: " + name + " holds " + number(cells.size()) + " cells, and its rows " + number(b.firstRow)
            + " to " + number(end) + " need " + number((end - b.firstRow) * columnCount_);
    // Follows the large cells to the end of the last one; a block with none stays at largeStart,
    // which must then equal largeEnd. Example: largeStart 1000 and large cells of 400 and 600
    // bytes end at 2000.
    uint64_t large = b.largeStart;
    for (const CellBlock::Cell& c : cells)
        if (c.large)
            large = c.offset + c.size;
    if (large != largeEnd)
        return "block offset: " + name + "'s large cells end at byte " + number(large)
            + ", and the next block's start at " + number(largeEnd);
    return {};
}

// The packer's jobs must name existing blocks marked pending, in strictly rising order, so no
// block has two jobs; after finish() none may remain. Jobs for blocks 5, 6, 7 pass; 5, 5 or 6, 5
// do not.
std::string Snapshot::Impl::checkQueue() const
{
    size_t last = 0;
    for (size_t j = 0; j < pending_.size(); ++j) {
        const size_t block = pending_[j]->block;
        if (block >= blocks_.size() || !blocks_[block].pending || (j > 0 && block <= last))
            return "pending block: the packer's job " + number(j) + " holds block " + number(block)
                + ", which is not the next block pending";
        last = block;
    }
    if (finished_ && !pending_.empty())
        return "pending block: block " + number(pending_.front()->block) + " is still with the packer after finish()";
    return {};
}

// The checks that cost O(1), which append() runs after every cell: the bounds of the rows being
// filled and of the row being filled, and the lengths of the order and of the deleted marks.
std::string Snapshot::Impl::checkRows() const
{
    // openFirstRow_ equals rows_ while the block being filled holds no whole row yet, and the last
    // closed block must start before it.
    if (openFirstRow_ > rows_ || (!blocks_.empty() && blocks_.back().firstRow >= openFirstRow_))
        return "row count: the rows being filled start at row " + number(openFirstRow_) + " of " + number(rows_);
    // append() calls endRow() as soon as a row's cells reach columnCount_, so between cells the
    // count stays below it; without columns it must stay 0.
    if (columnCount_ > 0 ? cellInRow_ >= columnCount_ : cellInRow_ != 0)
        return "row count: the row being filled has " + number(cellInRow_) + " cells of " + number(columnCount_);
    if (order_.order.size() != order_.shown.size() || order_.order.size() > rows_)
        return "view order: it orders " + number(order_.order.size()) + " rows and shows " + number(order_.shown.size())
            + " of " + number(rows_);
    if (changes_.deleted.size() > rows_ || changes_.deletedCount > changes_.deleted.size())
        return "changed row: " + number(changes_.deletedCount) + " rows are marked deleted up to row "
            + number(changes_.deleted.size()) + " of " + number(rows_);
    return {};
}

// order and shown must be inverse, shown[order[i]] == i for every i; with their equal lengths
// (checkRows) this makes order hold each of 0 to n - 1 once. Example: order {2, 0, 1} needs shown
// {1, 2, 0}.
std::string Snapshot::Impl::checkOrder() const
{
    for (size_t i = 0; i < order_.order.size(); ++i) {
        const int row = order_.order[i];
        if (row < 0 || size_t(row) >= order_.shown.size() || order_.shown[size_t(row)] != int(i))
            return "view order: shown row " + number(i) + " is stored row " + std::to_string(row)
                + ", which is not shown there";
    }
    return {};
}

// Replaced rows must be stored rows with one kind and one byte string per column, and deletedCount
// must equal the rows marked, counted here in O(rows).
std::string Snapshot::Impl::checkChanges() const
{
    for (const auto& [row, replaced] : changes_.replaced) {
        if (row >= rows_)
            return "changed row: stored row " + number(row) + " is replaced, of " + number(rows_);
        if (replaced.kinds.size() != columnCount_ || replaced.bytes.size() != columnCount_)
            return "changed row: stored row " + number(row) + " is replaced by " + number(replaced.kinds.size())
                + " cells, of " + number(columnCount_) + " columns";
    }
    const auto marked = size_t(std::count(changes_.deleted.begin(), changes_.deleted.end(), true));
    if (marked != changes_.deletedCount)
        return "changed row: " + number(marked) + " rows are marked deleted, counted " + number(changes_.deletedCount);
    return {};
}

// The whole check, cheapest first: row bounds, the queue, every block, the pending count, the
// block being filled, the order and the changed rows; the first fault ends it.
std::string Snapshot::Impl::check() const
{
    std::string fault = checkRows();
    if (fault.empty())
        fault = checkQueue();
    size_t pending = 0;
    for (size_t i = 0; i < blocks_.size() && fault.empty(); ++i) {
        fault = checkBlock(i);
        pending += blocks_[i].pending ? 1 : 0;
    }
    if (!fault.empty())
        return fault;
    // checkQueue already tied each job to a distinct block marked pending, so equal counts mean
    // that each pending block has its job.
    if (pending != pending_.size())
        return "pending block: " + number(pending) + " blocks are marked pending, and the packer holds "
            + number(pending_.size());
    // The block being filled: its rows and the cells of the row not yet whole.
    std::vector<CellBlock::Cell> cells;
    if (!CellBlock::parse(open_.data(), open_.size(), openLargeStart_, cells))
        return "packed word: the bytes of the rows being filled are not a whole number of cells";
    // Example: rows_ 250, openFirstRow_ 200, 3 columns and 2 cells of the next row in: 50 * 3 + 2
    // = 152 cells.
    const uint64_t expected = (rows_ - openFirstRow_) * columnCount_ + cellInRow_;
    if (cells.size() != expected)
        return "row count: " + number(rows_) + " rows need " + number(expected)
            + " cells in the rows being filled from row " + number(openFirstRow_) + ", which hold "
            + number(cells.size());
    uint64_t large = openLargeStart_;
    for (const CellBlock::Cell& c : cells)
        if (c.large)
            large = c.offset + c.size;
    // Large cells are appended in the order of the cells, so those of the block being filled, the
    // last ones, must end at the end of large_.
    if (large != large_.size())
        return "block offset: the large cells end at byte " + number(large) + " of " + number(large_.size());
    fault = checkOrder();
    return fault.empty() ? checkChanges() : fault;
}
