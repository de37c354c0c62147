#pragma once

#include "data/engine/BlockArena.h"
#include "data/engine/BlockPacker.h"
#include "data/engine/CellBlock.h"
#include "data/engine/GrowArray.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// The rows of one result, held after the statement that produced them is gone,
// every cell exactly as the engine gave its bytes and kind.
//
// Rows are kept in blocks of about 50 KiB of cells (CellBlock), each block
// compressed once it is full, on a thread of its own (BlockPacker) while more
// rows come in; a block is decompressed when one of its rows is
// read, and the last few blocks read are kept decompressed. Large cells are
// kept apart as they are. A block ends at a row chosen by the row's contents,
// so that when the snapshot is reset for the same statement again, the blocks
// whose rows did not change are found in the result before, checked byte for
// byte, and taken over where they lie (BlockArena), compressed as they were.
//
// Reading a cell may decompress a block: the snapshot is for one thread only
// (its packer's thread only ever sees the blocks handed to it).
class Snapshot {
public:
    // What a cell holds. Text is UTF-8 as stored, which another program may
    // have left invalid; numbers are held as their decimal text.
    enum class Kind : uint8_t { Text, Null, Blob, Integer, Real };

    // Where closed blocks are compressed: on the packer's thread while more
    // rows come in, or at once on the thread that appends the rows.
    enum class Packing : uint8_t { OnThread, OnCaller };
    // The packing for this machine: on a thread where it has more than one
    // processor, since with one the thread would only take turns with the
    // statement.
    static Packing machinePacking();

    explicit Snapshot(QStringList columnNames, Packing packing = machinePacking());
    ~Snapshot();

    // Empties the snapshot for a new result with these columns. The rows it
    // held are kept until the new result is finished, so that the blocks of
    // rows that the new result holds unchanged need not be compressed again;
    // so is, until a result as large comes, the larger result before a much
    // smaller one (the whole table before a search).
    void reset(QStringList columnNames);
    // Counts the resets: rows read before a reset are gone after it.
    uint64_t generation() const { return generation_; }

    // Raised by append() when the cell would bring the bytes that the result
    // holds beyond the snapshot's limit: the cell is not appended, and the
    // rows appended before it stay as they are.
    class TooLarge : public std::exception {
    public:
        explicit TooLarge(size_t limitBytes)
            : limitBytes_(limitBytes)
        {
        }
        size_t limitBytes() const { return limitBytes_; }
        const char* what() const noexcept override;

    private:
        size_t limitBytes_;
    };

    // The most that one result may hold, as a snapshot is made: a quarter of
    // the machine's memory, so that a result of huge values stops with
    // TooLarge before the memory runs out.
    static size_t machineLimit();
    // Replaces the limit (for tests); a result that holds more already is
    // left as it is, and the next cell is refused.
    void setLimit(size_t bytes) { limit_ = bytes; }
    size_t limit() const { return limit_; }

    // Appends the next cell, row by row and column by column: a value of kind
    // made of size bytes at data. Raises TooLarge, or std::bad_alloc when
    // the memory runs out, with the cell not appended.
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
    }
    void appendText(const char* data, size_t size) { append(Kind::Text, data, size); }
    void appendNull() { append(Kind::Null, nullptr, 0); }
    // Once all cells are in: compresses the last rows, places every block
    // still with the packer, gives back the growth room and drops the rows of
    // the results before (but a much larger one).
    void finish();
    // After a read that cannot go on: drops the rows appended since the last
    // reset and holds again the result before it, whole, with its columns,
    // in a new generation. False, with nothing changed, when that result is
    // not whole (it had not been finished, or there was none).
    bool restorePrevious();

    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    int columnCount() const { return int(columnCount_); }
    int rowCount() const { return int(rows_); }
    const QStringList& columnNames() const { return columns_; }
    // The column's index, found without regard to letter case; -1 when absent.
    int columnIndex(const QString& name) const;

    Kind kind(int row, int column) const { return Kind(cell(row, column).kind); }
    bool isNull(int row, int column) const { return kind(row, column) == Kind::Null; }
    // The cell's bytes as the engine gave them (empty for NULL). The view holds
    // until the snapshot is next read or changed.
    std::string_view utf8(int row, int column) const;
    // The cell as text (decode()); NULL reads as the empty string.
    QString text(int row, int column) const { return decode(utf8(row, column)); }

    // At most about maxBytes of the cell's start as text, cut at a character
    // boundary, with "…" added where it was cut: enough to fill a grid cell,
    // however long the value, at the cost of its first bytes only.
    QString textStart(int row, int column, size_t maxBytes) const;

    // UTF-8 bytes as text: a byte-order mark at the start is kept as the
    // character U+FEFF; invalid UTF-8 shows as U+FFFD.
    static QString decode(std::string_view utf8);

    // Bytes of cell values, and bytes the snapshot occupies in all.
    size_t textBytes() const { return textBytes_; }
    size_t memoryBytes() const;
    // Blocks of the last result, and of them those taken over from a result
    // before (once the result is finished).
    size_t blockCount() const { return blocks_.size(); }
    size_t blocksTakenOver() const { return takenOver_; }

private:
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
    // The block that holds row (blocks_.size() for the block being filled).
    size_t blockOf(uint64_t row) const;
    uint64_t firstRowOf(size_t block) const { return block < blocks_.size() ? blocks_[block].firstRow : openFirstRow_; }
    const Decoded& decoded(size_t block) const;
    Located cell(int row, int column) const;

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
