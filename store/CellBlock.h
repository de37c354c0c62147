#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The form in which a snapshot keeps the cells of a run of rows: one after
// another, each a header (its size, kind and whether it is large, as one
// variable-length number) followed by its bytes. A large cell's bytes are kept
// apart, uncompressed, so that a note of megabytes is never copied to be read;
// its header alone stands in the block. A block is kept compressed.
namespace CellBlock {

// Cells of at least this many bytes are large.
constexpr size_t kLargeCell = size_t(64) << 10;
// The most bytes a header takes.
constexpr size_t kMaxHeader = 10;

// Writes the header of a cell of size bytes and kind (below 8) to out; returns
// the bytes written.
inline size_t putHeader(char* out, uint64_t size, uint8_t kind, bool large)
{
    Q_ASSERT(kind < 8);
    Q_ASSERT(size >> 60 == 0);
    uint64_t v = size << 4 | uint64_t(large) << 3 | kind;
    size_t n = 0;
    while (v >= 0x80) {
        out[n++] = char(v | 0x80);
        v >>= 7;
    }
    out[n++] = char(v);
    return n;
}

// A cell as read back from a block: where its bytes start (in the block, or
// for a large cell among the large cells), how many there are, and its kind.
struct Cell {
    uint64_t offset;
    uint32_t size;
    uint8_t kind;
    bool large;
};

// Reads the cells of a block of size bytes at data, whose large cells' bytes
// follow one another from largeStart on, into cells (replacing what it held).
// Returns false when the bytes are not a whole number of cells.
bool parse(const char* data, size_t size, uint64_t largeStart, std::vector<Cell>& cells);

// The most bytes compress() may write for size bytes.
size_t compressBound(size_t size);
// Compresses size bytes at data into out, which holds compressBound(size)
// bytes; returns the bytes written, or 0 when compressing would not make them
// fewer.
size_t compress(const char* data, size_t size, char* out);
// Decompresses packedSize bytes at packed into out, which must come to exactly
// size bytes; false when they do not.
bool decompress(const char* packed, size_t packedSize, char* out, size_t size);

// A hash of size bytes at data, for finding a block whose cells are the same
// in an earlier result; equal hashes are then checked byte for byte.
uint64_t hash(const char* data, size_t size);

// Whether the row of size bytes at data (its cells as in a block) may end a
// block: blocks then end at rows that depend on the rows' contents, not on
// their positions, so that a change to one row leaves the blocks after it as
// they were. Looks at the row's first and last bytes only, which is cheap and,
// with a key column first, tells rows apart.
inline bool endsBlock(const char* data, size_t size)
{
    uint64_t first = 0, last = 0;
    std::memcpy(&first, data, std::min<size_t>(size, 8));
    if (size > 8)
        std::memcpy(&last, data + size - std::min<size_t>(size - 8, 8), std::min<size_t>(size - 8, 8));
    const uint64_t h = (first * 0x9E3779B97F4A7C15ull ^ last) * 0xC2B2AE3D27D4EB4Full ^ size;
    return (h >> 60) == 0; // one row in 16
}

} // namespace CellBlock
