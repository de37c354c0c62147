#include "session/RowSorter.h"

#include "session/RecordIds.h"
#include "store/Snapshot.h"

#include <unicode/ucol.h>
#include <unicode/uiter.h>

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// A row's short key for one column: its class (a value, a value of another
// kind, empty, NULL), the first kPrefix bytes of its key (zero after a key
// that ends before), and whether the key went on beyond them (or may have:
// its text was read only in part). Two slots compare as their bytes do; a
// descending key has every byte but the class turned over, so that empty and
// NULL stay last.
constexpr size_t kPrefix = 38;
constexpr size_t kSlot = 1 + kPrefix + 1;
constexpr size_t kFlag = kSlot - 1;

enum Class : uint8_t { Value = 0, OtherValue = 1, Empty = 2, Missing = 3 };

// A cell's text is read this far for its short key: far enough for kPrefix
// bytes of a sort key in any script.
constexpr size_t kTextBytes = 256;
// Rows read from the result at a time, and handed to a thread for their keys.
constexpr size_t kBlockRows = 4096;
// Threads that compute keys and sort, at most.
constexpr unsigned kMaxThreads = 8;

struct CollatorClose {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorClose>;

Collator openCollator(const std::string& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
    }
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("The collation could not be opened: ") + u_errorName(status));
    // Digits by the value of the number they write; the rest stays as the
    // locale has it (letters first, then accents, then letter case).
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("The collation could not be set up: ") + u_errorName(status));
    return collator;
}

// One cell as read for its short key.
struct Cell {
    Snapshot::Kind kind;
    bool cut; // its text goes on beyond what was read
    uint32_t offset;
    uint32_t size;
};

// A block of rows' cells of the key columns, row by row, key by key.
struct TextBlock {
    uint32_t firstRow = 0;
    uint32_t rowCount = 0;
    std::vector<Cell> cells;
    std::string bytes;
};

// The most of text, up to kTextBytes, that ends at a character's boundary.
size_t cutAtCharacter(std::string_view text)
{
    if (text.size() <= kTextBytes)
        return text.size();
    size_t end = kTextBytes;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

void readBlock(const Snapshot& rows, const std::vector<RowSorter::Key>& keys, uint32_t first, uint32_t count,
               TextBlock& block)
{
    block.firstRow = first;
    block.rowCount = count;
    block.cells.clear();
    block.bytes.clear();
    for (uint32_t row = first; row < first + count; ++row) {
        for (const RowSorter::Key& key : keys) {
            const Snapshot::Kind kind = rows.kind(int(row), key.column);
            const std::string_view text = rows.utf8(int(row), key.column);
            const size_t taken = cutAtCharacter(text);
            block.cells.push_back({kind, taken < text.size(), uint32_t(block.bytes.size()), uint32_t(taken)});
            block.bytes.append(text.data(), taken);
        }
    }
}

// The short key of a value in slot.
void fillSlot(uint8_t* slot, const RowSorter::Key& key, const Cell& cell, const char* text, UCollator* collator)
{
    std::memset(slot, 0, kSlot);
    uint8_t* bytes = slot + 1;
    if (cell.kind == Snapshot::Kind::Null) {
        slot[0] = Missing;
    } else if (cell.size == 0 && !cell.cut) {
        slot[0] = Empty;
    } else if (key.compare == RowSorter::Compare::Collated) {
        slot[0] = Value;
        UCharIterator it;
        uiter_setUTF8(&it, text, int32_t(cell.size));
        std::array<uint32_t, 2> state{};
        std::array<uint8_t, kPrefix + 1> part{};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucol_nextSortKeyPart(collator, &it, state.data(), part.data(), int32_t(part.size()), &status);
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("A sort key could not be made: ") + u_errorName(status));
        std::memcpy(bytes, part.data(), std::min<size_t>(size_t(n), kPrefix));
        slot[kFlag] = size_t(n) > kPrefix || cell.cut ? 1 : 0;
    } else {
        const std::string_view value(text, cell.size);
        const std::optional<qint64> number
            = key.compare == RowSorter::Compare::Number && !cell.cut ? RecordIds::wholeNumber(value) : std::nullopt;
        if (number) {
            slot[0] = Value;
            // Big-endian with the sign turned over: the bytes compare as the numbers do.
            const uint64_t bits = uint64_t(*number) ^ (uint64_t(1) << 63);
            for (int i = 0; i < 8; ++i)
                bytes[i] = uint8_t(bits >> (56 - 8 * i));
        } else {
            slot[0] = key.compare == RowSorter::Compare::Number ? OtherValue : Value;
            std::memcpy(bytes, text, std::min<size_t>(cell.size, kPrefix));
            // A zero byte would read as the end of a shorter value.
            const bool zero = std::memchr(text, 0, std::min<size_t>(cell.size, kPrefix)) != nullptr;
            slot[kFlag] = cell.size > kPrefix || cell.cut || zero ? 1 : 0;
        }
    }
    if (key.descending)
        for (size_t i = 1; i < kSlot; ++i)
            slot[i] = uint8_t(~slot[i]);
}

template <size_t N>
struct Entry {
    std::array<uint8_t, N * kSlot> bytes;
    uint32_t row;
};

template <size_t N>
bool before(const Entry<N>& a, const Entry<N>& b)
{
    const int c = std::memcmp(a.bytes.data(), b.bytes.data(), N * kSlot);
    return c != 0 ? c < 0 : a.row < b.row;
}

// A whole value, for rows whose short keys are equal and cut short.
using Whole = std::optional<std::string>;

uint8_t classOf(const RowSorter::Key& key, const Whole& value)
{
    if (!value)
        return Missing;
    if (value->empty())
        return Empty;
    if (key.compare == RowSorter::Compare::Number && !RecordIds::wholeNumber(*value))
        return OtherValue;
    return Value;
}

int compareWhole(const RowSorter::Key& key, const Whole& a, const Whole& b, UCollator* collator)
{
    const uint8_t ca = classOf(key, a);
    const uint8_t cb = classOf(key, b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    if (ca == Missing || ca == Empty)
        return 0;
    int c = 0;
    if (key.compare == RowSorter::Compare::Collated) {
        UErrorCode status = U_ZERO_ERROR;
        c = int(ucol_strcollUTF8(collator, a->data(), int32_t(a->size()), b->data(), int32_t(b->size()), &status));
        if (U_FAILURE(status))
            throw std::runtime_error(std::string("Two values could not be compared: ") + u_errorName(status));
    } else if (key.compare == RowSorter::Compare::Number && ca == Value) {
        const qint64 x = *RecordIds::wholeNumber(*a);
        const qint64 y = *RecordIds::wholeNumber(*b);
        c = x < y ? -1 : (x > y ? 1 : 0);
    } else {
        c = a->compare(*b);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return key.descending ? -c : c;
}

// The first key whose short key is cut short; N when none is.
template <size_t N>
size_t firstCut(const Entry<N>& e, const std::vector<RowSorter::Key>& keys)
{
    for (size_t k = 0; k < N; ++k) {
        const uint8_t flag = e.bytes[k * kSlot + kFlag];
        if (flag == (keys[k].descending ? uint8_t(~1) : 1))
            return k;
    }
    return N;
}

// Orders the rows that are equal in their short keys up to a key that is cut
// short there (a tie), each tie by the rows' whole values of the keys from
// that one on. The whole values of every row in a tie are read first, in one
// pass in the result's order, which decompresses each of its blocks once.
// False when progress stopped it.
template <size_t N>
bool orderTies(std::vector<Entry<N>>& entries, const Snapshot& rows, const std::vector<RowSorter::Key>& keys,
               UCollator* collator, const RowSorter::Progress& progress, int percent)
{
    struct Tie {
        size_t begin, end, from;
    };
    std::vector<Tie> ties;
    size_t members = 0;
    for (size_t i = 0; i < entries.size();) {
        const size_t cut = firstCut(entries[i], keys);
        size_t end = i + 1;
        if (cut < N) {
            const size_t length = (cut + 1) * kSlot;
            while (end < entries.size() && std::memcmp(entries[i].bytes.data(), entries[end].bytes.data(), length) == 0)
                ++end;
            if (end - i > 1) {
                ties.push_back({i, end, cut});
                members += end - i;
            }
        }
        i = end;
    }
    if (ties.empty())
        return true;

    // Each member's place in entries, its tie's first key, and its whole values.
    struct Member {
        uint32_t place;
        uint32_t from;
        std::vector<Whole> whole;
    };
    std::vector<Member> byPlace;
    byPlace.reserve(members);
    for (const Tie& tie : ties)
        for (size_t place = tie.begin; place < tie.end; ++place)
            byPlace.push_back({uint32_t(place), uint32_t(tie.from), {}});
    std::vector<uint32_t> byRow(byPlace.size());
    for (size_t i = 0; i < byRow.size(); ++i)
        byRow[i] = uint32_t(i);
    std::sort(byRow.begin(), byRow.end(),
              [&](uint32_t a, uint32_t b) { return entries[byPlace[a].place].row < entries[byPlace[b].place].row; });
    for (size_t n = 0; n < byRow.size(); ++n) {
        Member& m = byPlace[byRow[n]];
        const int row = int(entries[m.place].row);
        for (size_t k = m.from; k < N; ++k) {
            if (rows.isNull(row, keys[k].column))
                m.whole.emplace_back(std::nullopt);
            else
                m.whole.emplace_back(std::string(rows.utf8(row, keys[k].column)));
        }
        if (progress && n % kBlockRows == 0 && !progress(percent))
            return false;
    }

    size_t first = 0; // the tie's first member in byPlace
    std::vector<std::pair<uint32_t, const std::vector<Whole>*>> tied;
    for (const Tie& tie : ties) {
        tied.clear();
        for (size_t i = 0; i < tie.end - tie.begin; ++i)
            tied.emplace_back(entries[tie.begin + i].row, &byPlace[first + i].whole);
        std::sort(tied.begin(), tied.end(), [&](const auto& a, const auto& b) {
            for (size_t k = tie.from; k < N; ++k) {
                const int c = compareWhole(keys[k], (*a.second)[k - tie.from], (*b.second)[k - tie.from], collator);
                if (c != 0)
                    return c < 0;
            }
            return a.first < b.first;
        });
        for (size_t i = 0; i < tied.size(); ++i)
            entries[tie.begin + i].row = tied[i].first;
        first += tie.end - tie.begin;
    }
    return true;
}

// The processors this process may run on (its affinity), at most kMaxThreads.
unsigned threadCount()
{
    return std::clamp(unsigned(QThread::idealThreadCount()), 1U, kMaxThreads);
}

// Waits for work, telling progress at percent meanwhile; false once progress stopped it.
bool waitFor(std::vector<std::future<void>>& work, const RowSorter::Progress& progress, int percent)
{
    bool stopped = false;
    for (std::future<void>& f : work) {
        while (f.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (!stopped && progress && !progress(percent))
                stopped = true;
        f.get();
    }
    return !stopped;
}

template <size_t N>
std::optional<std::vector<uint32_t>> sortRows(const Snapshot& rows, const std::vector<RowSorter::Key>& keys,
                                              const std::string& locale, UCollator* collator,
                                              const RowSorter::Progress& progress)
{
    const auto total = uint32_t(rows.rowCount());
    std::vector<Entry<N>> entries(total);
    const unsigned threads = threadCount();

    // The short keys: this thread reads blocks of rows, the others make their keys.
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::unique_ptr<TextBlock>> ready;
        std::vector<std::unique_ptr<TextBlock>> free;
        bool done = false;
        bool stop = false;
        std::exception_ptr failure;
        for (unsigned i = 0; i < threads + 1; ++i)
            free.push_back(std::make_unique<TextBlock>());
        const auto work = [&] {
            Collator own;
            try {
                own = openCollator(locale);
            } catch (...) {
                const std::lock_guard lock(mutex);
                failure = std::current_exception();
                stop = true;
                changed.notify_all();
                return;
            }
            for (;;) {
                std::unique_ptr<TextBlock> block;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return !ready.empty() || done || stop; });
                    if (stop || ready.empty())
                        return;
                    block = std::move(ready.front());
                    ready.pop_front();
                }
                try {
                    for (uint32_t i = 0; i < block->rowCount; ++i) {
                        Entry<N>& e = entries[block->firstRow + i];
                        e.row = block->firstRow + i;
                        for (size_t k = 0; k < N; ++k) {
                            const Cell& cell = block->cells[i * N + k];
                            fillSlot(e.bytes.data() + k * kSlot, keys[k], cell, block->bytes.data() + cell.offset,
                                     own.get());
                        }
                    }
                } catch (...) {
                    const std::lock_guard lock(mutex);
                    failure = std::current_exception();
                    stop = true;
                    changed.notify_all();
                    return;
                }
                const std::lock_guard lock(mutex);
                free.push_back(std::move(block));
                changed.notify_all();
            }
        };
        std::vector<std::thread> workers;
        workers.reserve(threads);
        for (unsigned i = 0; i < threads; ++i)
            workers.emplace_back(work);
        bool stopped = false;
        for (uint32_t first = 0; first < total && !stopped; first += kBlockRows) {
            std::unique_ptr<TextBlock> block;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !free.empty() || stop; });
                if (stop)
                    break;
                block = std::move(free.back());
                free.pop_back();
            }
            readBlock(rows, keys, first, std::min<uint32_t>(kBlockRows, total - first), *block);
            {
                const std::lock_guard lock(mutex);
                ready.push_back(std::move(block));
                changed.notify_one();
            }
            if (progress && !progress(int(uint64_t(first) * 60 / total)))
                stopped = true;
        }
        {
            const std::lock_guard lock(mutex);
            done = true;
            stop = stop || stopped;
            changed.notify_all();
        }
        for (std::thread& t : workers)
            t.join();
        if (failure)
            std::rethrow_exception(failure);
        if (stopped)
            return std::nullopt;
    }

    // Split in place into as many parts as there are threads, every row of
    // a part before every row of the next (nth_element), then the parts
    // sorted at once, one per thread: no memory beyond the keys.
    {
        size_t parts = 1;
        while (parts * 2 <= threads && total / (parts * 2) >= kBlockRows)
            parts *= 2;
        std::vector<size_t> bounds{0, total};
        while (bounds.size() - 1 < parts) {
            std::vector<size_t> next{0};
            std::vector<std::future<void>> work;
            for (size_t i = 0; i + 1 < bounds.size(); ++i) {
                const size_t middle = bounds[i] + (bounds[i + 1] - bounds[i]) / 2;
                work.push_back(std::async(std::launch::async, [&entries, &bounds, i, middle] {
                    std::nth_element(entries.begin() + std::ptrdiff_t(bounds[i]),
                                     entries.begin() + std::ptrdiff_t(middle),
                                     entries.begin() + std::ptrdiff_t(bounds[i + 1]), before<N>);
                }));
                next.push_back(middle);
                next.push_back(bounds[i + 1]);
            }
            if (!waitFor(work, progress, 65))
                return std::nullopt;
            bounds = std::move(next);
        }
        std::vector<std::future<void>> work;
        for (size_t i = 0; i + 1 < bounds.size(); ++i)
            work.push_back(std::async(std::launch::async, [&entries, &bounds, i] {
                std::sort(entries.begin() + std::ptrdiff_t(bounds[i]), entries.begin() + std::ptrdiff_t(bounds[i + 1]),
                          before<N>);
            }));
        if (!waitFor(work, progress, 75))
            return std::nullopt;
    }

    // Rows whose short keys are equal and cut short, by their whole values.
    if (!orderTies(entries, rows, keys, collator, progress, 90))
        return std::nullopt;

    std::vector<uint32_t> order(total);
    for (size_t i = 0; i < total; ++i)
        order[i] = entries[i].row;
    return order;
}

} // namespace

std::string RowSorter::collationLocale(std::string_view posixName)
{
    const std::string_view base = posixName.substr(0, posixName.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX")
        return {};
    return std::string(base);
}

std::string RowSorter::desktopLocale()
{
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(name); // NOLINT(concurrency-mt-unsafe): nothing here sets the environment
        if (value && *value)
            return collationLocale(value);
    }
    return {};
}

void RowSorter::Close::operator()(UCollator* collator) const
{
    ucol_close(collator);
}

RowSorter::RowSorter(std::string icuLocale)
    : locale_(std::move(icuLocale))
    , collator_(openCollator(locale_).release())
{
}

int RowSorter::collate(std::string_view a, std::string_view b) const
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r
        = ucol_strcollUTF8(collator_.get(), a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error(std::string("Two values could not be compared: ") + u_errorName(status));
    return int(r);
}

size_t RowSorter::bytesPerRow(size_t keyCount)
{
    return keyCount * kSlot + sizeof(uint32_t) + sizeof(uint32_t);
}

std::optional<std::vector<uint32_t>> RowSorter::order(const Snapshot& rows, const std::vector<Key>& keys,
                                                      const Progress& progress) const
{
    Q_ASSERT(keys.size() <= kMaxKeys);
    for ([[maybe_unused]] const Key& key : keys)
        Q_ASSERT(key.column >= 0 && key.column < rows.columnCount());
    if (keys.empty() || rows.rowCount() == 0) {
        std::vector<uint32_t> same(size_t(rows.rowCount()));
        for (size_t i = 0; i < same.size(); ++i)
            same[i] = uint32_t(i);
        return same;
    }
    switch (keys.size()) {
    case 1:
        return sortRows<1>(rows, keys, locale_, collator_.get(), progress);
    case 2:
        return sortRows<2>(rows, keys, locale_, collator_.get(), progress);
    case 3:
        return sortRows<3>(rows, keys, locale_, collator_.get(), progress);
    default:
        return sortRows<4>(rows, keys, locale_, collator_.get(), progress);
    }
}
