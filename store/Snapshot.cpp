#include "store/Snapshot.h"

#include "store/SnapshotImpl.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#ifdef __linux__
#include <unistd.h>
#endif

struct Snapshot::Impl::Previous {
    GrowArray<Block> blocks;
    std::vector<bool> taken; // per block: a block of the new result took it over
    // The blocks by hash, sorted; made when first needed.
    std::vector<std::pair<uint64_t, size_t>> byHash;
    size_t next = 0; // the block after the last one taken over: the likeliest to be the same as the next
    // A result that was whole when the snapshot was reset keeps the rest of
    // it until the next result is finished, for restorePrevious().
    bool whole = false;
    QStringList columns;
    uint64_t rows = 0;
    size_t textBytes = 0;
    GrowArray<char> large;
    Order order;
    Changes changes;
};

const char* Snapshot::TooLarge::what() const noexcept
{
    return "the result holds more than the snapshot's limit";
}

size_t Snapshot::machineLimit()
{
    static const size_t limit = [] {
#ifdef __linux__
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            return size_t(pages) / 4 * size_t(pageSize);
#endif
        return size_t(1) << 30; // where the machine does not tell its memory
    }();
    return limit;
}

Snapshot::Packing Snapshot::machinePacking()
{
    return std::thread::hardware_concurrency() > 1 ? Packing::OnThread : Packing::OnCaller;
}

Snapshot::Impl::Impl(QStringList columnNames, Packing packing)
    : columns_(std::move(columnNames))
    , columnCount_(size_t(columns_.size()))
    , packing_(packing)
{
}

Snapshot::Impl::~Impl() = default;

void Snapshot::Impl::reset(QStringList columnNames)
{
    placePacked(0);
    // The rows held become the result before, unless there are none and the
    // result was not finished (a reset before any block was closed), which
    // leaves the one before as it is. A finished result keeps its columns
    // and large cells too, to be restored should the next one fail.
    if (!blocks_.empty() || finished_) {
        auto before = std::make_unique<Previous>();
        before->taken.assign(blocks_.size(), false);
        before->blocks = std::move(blocks_);
        if (finished_) {
            before->whole = true;
            before->columns = columns_;
            before->rows = rows_;
            before->textBytes = textBytes_;
            before->large = std::move(large_);
            before->order = std::move(order_);
            before->changes = std::move(changes_);
        }
        previous_.push_back(std::move(before));
        // Of the older ones, the largest stays.
        while (previous_.size() > 2) {
            const auto smaller
                = previous_[0]->blocks.size() < previous_[1]->blocks.size() ? previous_.begin() : previous_.begin() + 1;
            drop(**smaller);
            previous_.erase(smaller);
        }
    }
    blocks_.clear();
    large_.clear();
    open_.clear();
    order_ = {};
    changes_ = {};
    takenFrom_.clear();
    finished_ = false;
    closedBytes_ = 0;
    columns_ = std::move(columnNames);
    columnCount_ = size_t(columns_.size());
    ++generation_;
    rows_ = 0;
    textBytes_ = 0;
    cellInRow_ = 0;
    rowStart_ = 0;
    openFirstRow_ = 0;
    openLargeStart_ = 0;
    lastBlock_ = 0;
    takenOver_ = 0;
    assertSound([this] { return checkRows(); });
    assertSound([this] { return checkQueue(); });
}

void Snapshot::Impl::drop(const Previous& before)
{
    for (size_t i = 0; i < before.blocks.size(); ++i)
        if (!before.taken[i])
            arena_.release(before.blocks[i].place, before.blocks[i].packedSize);
}

void Snapshot::Impl::keepPreviousIfLarger()
{
    const auto untaken = [](const Previous& p) { return size_t(std::count(p.taken.begin(), p.taken.end(), false)); };
    const auto largest = std::max_element(previous_.begin(), previous_.end(),
                                          [&](const auto& a, const auto& b) { return untaken(*a) < untaken(*b); });
    std::unique_ptr<Previous> kept;
    if (largest != previous_.end() && untaken(**largest) > 2 * blocks_.size()) {
        kept = std::move(*largest);
        kept->next = 0;
        previous_.erase(largest);
    }
    for (const auto& before : previous_)
        drop(*before);
    previous_.clear();
    if (kept)
        previous_.push_back(std::move(kept));
}

void Snapshot::Impl::endRow()
{
    cellInRow_ = 0;
    ++rows_;
    const size_t end = open_.size();
    if ((end >= kBlockBytes && CellBlock::endsBlock(open_.data() + rowStart_, end - rowStart_))
        || end >= kMaxBlockBytes)
        closeBlock(false);
    else
        rowStart_ = end;
}

void Snapshot::Impl::closeBlock(bool last)
{
    Q_ASSERT(cellInRow_ == 0);
    if (open_.empty())
        return;
    Q_ASSERT(open_.size() <= UINT32_MAX);
    Q_ASSERT(blocks_.empty() || blocks_.back().firstRow < openFirstRow_);
    Block block{openFirstRow_, openLargeStart_, 0, {}, 0, uint32_t(open_.size()), false, false, false};
    // A block that a result before held is found here, which costs less than
    // handing it over (a reload holds mostly such blocks); only the others
    // need compressing.
    const bool hashed = !previous_.empty();
    if (hashed) {
        block.hash = CellBlock::hash(open_.data(), open_.size());
        if (reuse(block)) {
            blocks_.push_back(block);
            closedBytes_ += block.packedSize;
            ++takenOver_;
            startBlock();
            assertSound([this] { return checkBlock(blocks_.size() - 1); });
            placePacked(last ? 0 : kMaxPending);
            return;
        }
    }
    std::unique_ptr<BlockPacker::Job> job;
    if (spareJobs_.empty()) {
        job = std::make_unique<BlockPacker::Job>();
        // Jobs are made only when none is spare, so there are never more
        // than the pending ones and one: room for all of them as spares is
        // made now, and giving one back never fails.
        spareJobs_.reserve(kMaxPending + 1);
    } else {
        job = std::move(spareJobs_.back());
        spareJobs_.pop_back();
    }
    block.pending = true;
    blocks_.push_back(block);
    job->block = blocks_.size() - 1;
    job->hashed = hashed;
    job->hash = block.hash;
    job->raw.clear();
    job->raw.swap(open_);
    BlockPacker::Job& handed = *job;
    try {
        pending_.push_back(std::move(job));
    } catch (...) {
        // Left as it was: the cells back in the open block.
        handed.raw.swap(open_);
        blocks_.truncate(blocks_.size() - 1);
        throw;
    }
    closedBytes_ += block.rawSize;
    // A result of one block is compressed at once, without a thread.
    if (last && !packer_) {
        BlockPacker::pack(handed);
    } else {
        if (!packer_)
            packer_ = std::make_unique<BlockPacker>(packing_ == Packing::OnThread);
        packer_->submit(handed);
    }
    startBlock();
    assertSound([this] { return checkBlock(blocks_.size() - 1); });
    assertSound([this] { return checkQueue(); });
    placePacked(last ? 0 : kMaxPending);
}

void Snapshot::Impl::startBlock()
{
    open_.clear();
    rowStart_ = 0;
    openFirstRow_ = rows_;
    openLargeStart_ = large_.size();
}

void Snapshot::Impl::placePacked(size_t keep)
{
    while (!pending_.empty()) {
        BlockPacker::Job& job = *pending_.front();
        if (!BlockPacker::done(job)) {
            if (pending_.size() <= keep)
                return;
            Q_ASSERT(packer_);
            // Packing a job the thread has not started yet beats waiting
            // idle for the thread; only when it has them all in hand does
            // the statement wait.
            if (packer_->packWaiting())
                continue;
            packer_->wait(job);
        }
        Block& block = blocks_[job.block];
        Q_ASSERT(block.pending && block.rawSize == job.raw.size());
        block.hash = job.hash;
        const bool stored = job.packedSize == 0;
        const size_t size = stored ? job.raw.size() : job.packedSize;
        // The packer makes the next chunk's memory when it keeps up with
        // the rows; when it falls behind, the arena makes it here.
        if (packer_ && arena_.wantsSpare()) {
            if (char* memory = packer_->takeChunk())
                arena_.addSpare(memory);
            else if (pending_.size() <= 2)
                packer_->prepareChunk();
        }
        BlockArena::Place place;
        std::memcpy(arena_.reserve(size, place), stored ? job.raw.data() : job.packed.data(), size);
        arena_.keep(place, size);
        block.place = place;
        block.packedSize = uint32_t(size);
        block.stored = stored;
        block.pending = false;
        closedBytes_ = closedBytes_ - block.rawSize + size;
        const size_t placed = job.block;
        spareJobs_.push_back(std::move(pending_.front()));
        pending_.pop_front();
        assertSound([this, placed] { return checkBlock(placed); });
    }
}

bool Snapshot::Impl::reuse(Block& block)
{
    const std::string_view cells(open_.data(), open_.size());
    const auto takeOver = [&](Previous& before, size_t i) {
        const Block& old = before.blocks[i];
        if (before.taken[i] || old.hash != block.hash || old.rawSize != block.rawSize)
            return false;
        const char* packed = arena_.at(old.place);
        if (old.stored) {
            if (std::string_view(packed, old.packedSize) != cells)
                return false;
        } else {
            if (scratch_.size() < old.rawSize)
                scratch_.resize(old.rawSize);
            if (!CellBlock::decompress(packed, old.packedSize, scratch_.data(), old.rawSize)
                || std::string_view(scratch_.data(), old.rawSize) != cells)
                return false;
        }
        takenFrom_.emplace_back(&before, i);
        block.place = old.place;
        block.packedSize = old.packedSize;
        block.stored = old.stored;
        block.takenOver = true;
        before.taken[i] = true;
        before.next = i + 1;
        return true;
    };
    // The newest result before first: the block after the last one taken
    // over, then any block of the same hash.
    for (auto before = previous_.rbegin(); before != previous_.rend(); ++before)
        if ((*before)->next < (*before)->blocks.size() && takeOver(**before, (*before)->next))
            return true;
    for (auto before = previous_.rbegin(); before != previous_.rend(); ++before) {
        Previous& p = **before;
        if (p.byHash.empty()) {
            p.byHash.reserve(p.blocks.size());
            for (size_t i = 0; i < p.blocks.size(); ++i)
                p.byHash.emplace_back(p.blocks[i].hash, i);
            std::sort(p.byHash.begin(), p.byHash.end());
        }
        auto candidate = std::lower_bound(p.byHash.begin(), p.byHash.end(), std::make_pair(block.hash, size_t(0)));
        for (; candidate != p.byHash.end() && candidate->first == block.hash; ++candidate)
            if (takeOver(p, candidate->second))
                return true;
    }
    return false;
}

void Snapshot::Impl::finish()
{
    closeBlock(true);
    // The last row may have closed a block that is still with the packer (and
    // some before it): closeBlock() has then nothing left to close, and the
    // blocks are placed here.
    placePacked(0);
    Q_ASSERT(pending_.empty());
    finished_ = true;
    std::vector<char>().swap(scratch_);
    arena_.releaseSpare();
    if (packer_)
        packer_->discardChunk();
    // This result is whole: none before it is restored any more.
    std::vector<std::pair<Previous*, size_t>>().swap(takenFrom_);
    for (const auto& before : previous_) {
        before->whole = false;
        before->columns.clear();
        before->large.release();
        before->order = {};
        before->changes = {};
    }
    keepPreviousIfLarger();
    blocks_.trim();
    large_.trim();
    open_.release();
    if (spareJobs_.size() > kSpareJobsKept)
        spareJobs_.resize(kSpareJobsKept);
    arena_.trim();
    // Blocks given back leave gaps in chunks that still hold others: once the
    // gaps come to a quarter of what is held, the blocks move together (those
    // of a result before that is kept stay where they are, and so do the rest).
    if (previous_.empty() && arena_.unheldBytes() > arena_.heldBytes() / 4 + kBlockBytes) {
        BlockArena packed;
        for (size_t i = 0; i < blocks_.size(); ++i) {
            Block& b = blocks_[i];
            BlockArena::Place place;
            std::memcpy(packed.reserve(b.packedSize, place), arena_.at(b.place), b.packedSize);
            packed.keep(place, b.packedSize);
            b.place = place;
        }
        packed.trim();
        arena_.swap(packed);
    }
    assertSound([this] { return check(); });
}

bool Snapshot::Impl::restorePrevious()
{
    if (previous_.empty() || !previous_.back()->whole)
        return false;
    placePacked(0);
    // The blocks of this result go back to the arena, but those taken over,
    // which go back to the results that held them.
    for (size_t i = 0; i < blocks_.size(); ++i)
        if (!blocks_[i].takenOver)
            arena_.release(blocks_[i].place, blocks_[i].packedSize);
    for (const auto& [before, i] : takenFrom_)
        before->taken[i] = false;
    takenFrom_.clear();
    Previous& before = *previous_.back();
    blocks_ = std::move(before.blocks);
    large_ = std::move(before.large);
    columns_ = std::move(before.columns);
    columnCount_ = size_t(columns_.size());
    order_ = std::move(before.order);
    changes_ = std::move(before.changes);
    rows_ = before.rows;
    textBytes_ = before.textBytes;
    previous_.pop_back();
    closedBytes_ = 0;
    for (size_t i = 0; i < blocks_.size(); ++i)
        closedBytes_ += blocks_[i].packedSize;
    ++generation_;
    open_.clear();
    cellInRow_ = 0;
    startBlock();
    lastBlock_ = 0;
    takenOver_ = 0;
    finished_ = true;
    assertSound([this] { return check(); });
    return true;
}

int Snapshot::columnIndex(const QString& name) const
{
    const QStringList& columns = d_->columns_;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

size_t Snapshot::Impl::blockOf(uint64_t row) const
{
    if (row >= openFirstRow_)
        return blocks_.size();
    if (lastBlock_ < blocks_.size() && blocks_[lastBlock_].firstRow <= row && row < firstRowOf(lastBlock_ + 1))
        return lastBlock_;
    const Block* first = blocks_.data();
    const Block* after = std::upper_bound(first, first + blocks_.size(), row,
                                          [](uint64_t r, const Block& b) { return r < b.firstRow; });
    Q_ASSERT(after != first);
    lastBlock_ = size_t(after - first) - 1;
    return lastBlock_;
}

const Snapshot::Impl::Decoded& Snapshot::Impl::decoded(size_t block) const
{
    const bool open = block == blocks_.size();
    const uint64_t rows = (open ? rows_ : firstRowOf(block + 1)) - firstRowOf(block);
    const size_t openCells = open ? size_t(rows) * columnCount_ : 0;
    ++reads_;
    Decoded* oldest = &decoded_[0];
    for (Decoded& d : decoded_) {
        if (d.generation == generation_ && d.block == block && d.openCells == openCells) {
            d.lastUse = reads_;
            return d;
        }
        if (d.lastUse < oldest->lastUse)
            oldest = &d;
    }
    Decoded& d = *oldest;
    d.generation = generation_;
    d.block = block;
    d.openCells = openCells;
    d.lastUse = reads_;
    bool whole = false;
    if (open) {
        // Read in place: the rows appended so far.
        d.bytes.clear();
        whole = CellBlock::parse(open_.data(), rowStart_, openLargeStart_, d.cells);
    } else if (blocks_[block].pending) {
        // Its cells as they went to the packer, which only reads them too.
        // The jobs are in the order of their blocks, with gaps where blocks
        // were taken over meanwhile.
        const Block& b = blocks_[block];
        const auto pending = std::lower_bound(pending_.begin(), pending_.end(), block,
                                              [](const auto& job, size_t i) { return job->block < i; });
        Q_ASSERT(pending != pending_.end() && (*pending)->block == block);
        const BlockPacker::Job& job = **pending;
        Q_ASSERT(job.raw.size() == b.rawSize);
        if (d.bytes.size() < b.rawSize)
            d.bytes.resize(b.rawSize);
        std::memcpy(d.bytes.data(), job.raw.data(), b.rawSize);
        whole = CellBlock::parse(d.bytes.data(), b.rawSize, b.largeStart, d.cells);
    } else {
        const Block& b = blocks_[block];
        const char* packed = arena_.at(b.place);
        const size_t packedSize = b.packedSize;
        if (d.bytes.size() < b.rawSize)
            d.bytes.resize(b.rawSize);
        if (b.stored) {
            whole = packedSize == b.rawSize;
            if (whole)
                std::memcpy(d.bytes.data(), packed, packedSize);
        } else {
            whole = CellBlock::decompress(packed, packedSize, d.bytes.data(), b.rawSize);
        }
        whole = whole && CellBlock::parse(d.bytes.data(), b.rawSize, b.largeStart, d.cells);
    }
    whole = whole && d.cells.size() == size_t(rows) * columnCount_;
    // The blocks are only ever written by this class: a block that does not
    // read back whole is a fault in it. Reads then find empty cells, never
    // bytes outside the block.
    Q_ASSERT(whole);
    if (!whole)
        d.cells.assign(size_t(rows) * columnCount_, CellBlock::Cell{0, 0, uint8_t(Kind::Null), false});
    return d;
}

Snapshot::Impl::Located Snapshot::Impl::cell(int row, int column) const
{
    Q_ASSERT(row >= 0 && uint64_t(row) < rows_);
    Q_ASSERT(column >= 0 && size_t(column) < columnCount_);
    const auto stored = uint64_t(storedRow(row));
    if (!changes_.replaced.empty()) {
        const auto replaced = changes_.replaced.find(stored);
        if (replaced != changes_.replaced.end()) {
            const std::string& bytes = replaced->second.bytes[size_t(column)];
            return {bytes.data(), uint32_t(bytes.size()), uint8_t(replaced->second.kinds[size_t(column)])};
        }
    }
    const size_t block = blockOf(stored);
    const Decoded& d = decoded(block);
    const CellBlock::Cell& c = d.cells[size_t(stored - firstRowOf(block)) * columnCount_ + size_t(column)];
    Q_ASSERT(!c.large || c.offset + c.size <= large_.size());
    const char* base = c.large ? large_.data() : block == blocks_.size() ? open_.data() : d.bytes.data();
    return {base == nullptr ? "" : base + c.offset, c.size, c.kind};
}

std::string_view Snapshot::utf8(int row, int column) const
{
    const Impl::Located c = d_->cell(row, column);
    return {c.data, c.size};
}

QString Snapshot::decode(std::string_view v)
{
    // QString::fromUtf8 drops a leading byte-order mark; the value holds it.
    static constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (v.substr(0, kMark.size()) == kMark) {
        v.remove_prefix(kMark.size());
        return QChar(0xFEFF) + QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

Snapshot::Kind Snapshot::kind(int row, int column) const
{
    return Kind(d_->cell(row, column).kind);
}

QString Snapshot::textStart(int row, int column, size_t maxBytes) const
{
    const std::string_view v = utf8(row, column);
    if (v.size() <= maxBytes)
        return decode(v);
    size_t cut = maxBytes;
    // Back off continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80)
        --cut;
    return decode(v.substr(0, cut)) + QChar(0x2026);
}

size_t Snapshot::Impl::memoryBytes() const
{
    size_t bytes = sizeof(Snapshot) + sizeof(*this) + arena_.bytes() + blocks_.capacity() * sizeof(Block)
        + large_.capacity() + open_.capacity();
    for (const QString& c : columns_)
        bytes += sizeof(QString) + size_t(c.capacity()) * sizeof(QChar);
    for (const Decoded& d : decoded_)
        bytes += d.bytes.capacity() + d.cells.capacity() * sizeof(CellBlock::Cell);
    for (const auto& before : previous_) {
        bytes += sizeof(Previous) + before->blocks.capacity() * sizeof(Block) + before->taken.capacity() / 8
            + before->byHash.capacity() * sizeof(before->byHash[0]) + before->large.capacity()
            + (before->order.order.capacity() + before->order.shown.capacity()) * sizeof(int);
    }
    bytes += scratch_.capacity() + takenFrom_.capacity() * sizeof(takenFrom_[0])
        + (order_.order.capacity() + order_.shown.capacity()) * sizeof(int) + changes_.deleted.capacity() / 8;
    for (const auto& [row, replaced] : changes_.replaced) {
        bytes += sizeof(row) + sizeof(replaced) + replaced.kinds.capacity() * sizeof(Kind);
        for (const std::string& b : replaced.bytes)
            bytes += sizeof(std::string) + b.capacity();
    }
    const auto jobBytes = [](const auto& job) { return sizeof(*job) + job->raw.capacity() + job->packed.capacity(); };
    for (const auto& job : pending_)
        bytes += jobBytes(job);
    for (const auto& job : spareJobs_)
        bytes += jobBytes(job);
    return bytes;
}

bool Snapshot::Impl::setOrder(std::vector<int> storedRows)
{
    if (storedRows.size() > rows_)
        return false;
    std::vector<int> shown(storedRows.size(), -1);
    for (size_t i = 0; i < storedRows.size(); ++i) {
        const int row = storedRows[i];
        if (row < 0 || size_t(row) >= shown.size() || shown[size_t(row)] != -1)
            return false;
        shown[size_t(row)] = int(i);
    }
    order_.order = std::move(storedRows);
    order_.shown = std::move(shown);
    assertSound([this] { return checkRows(); });
    assertSound([this] { return checkOrder(); });
    return true;
}

bool Snapshot::Impl::replaceRow(int row, const std::vector<Cell>& cells)
{
    if (cells.size() != columnCount_)
        return false;
    Replaced replaced;
    replaced.kinds.reserve(cells.size());
    replaced.bytes.reserve(cells.size());
    size_t after = 0;
    for (const Cell& c : cells) {
        if (c.kind > Kind::Real)
            return false;
        replaced.kinds.push_back(c.kind);
        replaced.bytes.emplace_back(c.bytes);
        after += c.bytes.size();
    }
    size_t before = 0;
    for (int column = 0; column < int(columnCount_); ++column)
        before += cell(row, column).size;
    changes_.replaced[uint64_t(storedRow(row))] = std::move(replaced);
    textBytes_ = textBytes_ - before + after;
    assertSound([this] { return checkRows(); });
    return true;
}

void Snapshot::Impl::setDeleted(int row, bool deleted)
{
    const auto stored = size_t(storedRow(row));
    std::vector<bool>& marks = changes_.deleted;
    if (stored >= marks.size()) {
        if (!deleted)
            return;
        marks.resize(stored + 1, false);
    }
    if (marks[stored] != deleted) {
        marks[stored] = deleted;
        if (deleted)
            ++changes_.deletedCount;
        else
            --changes_.deletedCount;
    }
    assertSound([this] { return checkRows(); });
}

Snapshot::Snapshot(QStringList columnNames, Packing packing)
    : d_(std::make_unique<Impl>(std::move(columnNames), packing))
{
}

Snapshot::~Snapshot() = default;

void Snapshot::reset(QStringList columnNames)
{
    d_->reset(std::move(columnNames));
}

uint64_t Snapshot::generation() const
{
    return d_->generation_;
}

void Snapshot::setLimit(size_t bytes)
{
    d_->limit_ = bytes;
}

size_t Snapshot::limit() const
{
    return d_->limit_;
}

void Snapshot::append(Kind kind, const char* data, size_t size)
{
    d_->append(kind, data, size);
}

void Snapshot::finish()
{
    d_->finish();
}

bool Snapshot::restorePrevious()
{
    return d_->restorePrevious();
}

int Snapshot::columnCount() const
{
    return int(d_->columnCount_);
}

int Snapshot::rowCount() const
{
    return int(d_->rows_);
}

const QStringList& Snapshot::columnNames() const
{
    return d_->columns_;
}

bool Snapshot::setOrder(std::vector<int> storedRows)
{
    return d_->setOrder(std::move(storedRows));
}

bool Snapshot::hasOrder() const
{
    return !d_->order_.order.empty();
}

int Snapshot::storedRow(int shownRow) const
{
    return d_->storedRow(shownRow);
}

int Snapshot::shownRow(int storedRow) const
{
    return d_->shownRow(storedRow);
}

bool Snapshot::replaceRow(int row, const std::vector<Cell>& cells)
{
    return d_->replaceRow(row, cells);
}

void Snapshot::setDeleted(int row, bool deleted)
{
    d_->setDeleted(row, deleted);
}

bool Snapshot::isDeleted(int row) const
{
    const auto stored = size_t(d_->storedRow(row));
    return stored < d_->changes_.deleted.size() && d_->changes_.deleted[stored];
}

int Snapshot::deletedCount() const
{
    return int(d_->changes_.deletedCount);
}

std::string Snapshot::checkInvariants() const
{
    return d_->check();
}

size_t Snapshot::textBytes() const
{
    return d_->textBytes_;
}

size_t Snapshot::memoryBytes() const
{
    return d_->memoryBytes();
}

size_t Snapshot::blockCount() const
{
    return d_->blocks_.size();
}

size_t Snapshot::blocksTakenOver() const
{
    return d_->takenOver_;
}
