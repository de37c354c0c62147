/*
 * Reads and writes the block form described in CellBlock.h. parse decodes a block's headers back
 * into Cell entries, compress and decompress wrap LZ4, and hash yields the 64-bit value used to
 * match blocks across results. Headers follow putHeader's encoding: seven bits per byte, low bits
 * first, with the high bit meaning that more bytes follow.
 */
#include "store/CellBlock.h"

#include <lz4.h>

#include <limits>

namespace CellBlock {

bool parse(const char* data, size_t size, uint64_t largeStart, std::vector<Cell>& cells)
{
    cells.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + size;
    uint64_t large = largeStart;
    while (p < end) {
        uint64_t v = 0;
        int shift = 0;
        // shift stops at 63, so at most nine bytes can carry the high bit, and the tenth must end
        // the header (kMaxHeader).
        while (p < end && (*p & 0x80) != 0 && shift < 63) {
            v |= uint64_t(*p++ & 0x7F) << shift;
            shift += 7;
        }
        // A header cut off by the block's end, or longer than ten bytes, means the block is not
        // whole cells.
        if (p == end || (*p & 0x80) != 0)
            return false;
        v |= uint64_t(*p++) << shift;
        // The low three bits are the kind, bit 3 is the large flag and the rest is the size.
        // Example: a 5-byte cell of kind 2 gives 5<<4 | 2 = 82, which fits in one byte.
        const uint64_t cellSize = v >> 4;
        if (cellSize > std::numeric_limits<uint32_t>::max())
            return false;
        const auto kind = uint8_t(v & 7);
        // A large cell has no bytes in the block; its offset counts on from largeStart past the
        // large cells before it.
        if ((v & 8) != 0) {
            cells.push_back({large, uint32_t(cellSize), kind, true});
            large += cellSize;
            continue;
        }
        // A small cell's bytes must lie wholly inside the block; its offset counts from data.
        if (cellSize > size_t(end - p))
            return false;
        cells.push_back({uint64_t(p - reinterpret_cast<const unsigned char*>(data)), uint32_t(cellSize), kind, false});
        p += cellSize;
    }
    return true;
}

size_t compressBound(size_t size)
{
    Q_ASSERT(size <= size_t(LZ4_MAX_INPUT_SIZE));
    return size_t(LZ4_compressBound(int(size)));
}

size_t compress(const char* data, size_t size, char* out)
{
    const size_t bound = compressBound(size);
    const int written = LZ4_compress_default(data, out, int(size), int(bound));
    // The result is 0 when LZ4 fails or its output is not smaller than the input, an equal size
    // included.
    return written > 0 && size_t(written) < size ? size_t(written) : 0;
}

bool decompress(const char* packed, size_t packedSize, char* out, size_t size)
{
    if (packedSize > size_t(std::numeric_limits<int>::max()) || size > size_t(std::numeric_limits<int>::max()))
        return false;
    // Only an output of exactly size bytes counts as success.
    return LZ4_decompress_safe(packed, out, int(packedSize), int(size)) == int(size);
}

uint64_t hash(const char* data, size_t size)
{
    constexpr uint64_t kMultiplier = 0x9FB21C651E98DF25ull;
    const auto word = [data](size_t at) {
        uint64_t w = 0;
        // memcpy reads unaligned words in the machine's byte order.
        std::memcpy(&w, data + at, 8);
        return w;
    };
    // Four independent lanes, so that the multiplications overlap.
    uint64_t lanes[4]
        = {0xC3A5C85C97CB3127ull ^ size, 0xB492B66FBE98F273ull, 0x9AE16A3B2F90404Full, 0xCBF29CE484222325ull};
    size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (size_t lane = 0; lane < 4; ++lane)
            lanes[lane] = (lanes[lane] ^ word(i + 8 * lane)) * kMultiplier;
    // Fewer than four whole words remain after the 32-byte rounds, and they go into lanes 0 to 2.
    for (size_t lane = 0; i + 8 <= size; i += 8, ++lane)
        lanes[lane] = (lanes[lane] ^ word(i)) * kMultiplier;
    if (i < size) {
        // The last one to seven bytes are padded with zeros into lane 3; because size was mixed
        // into lane 0, inputs differing only in trailing zeros still differ.
        uint64_t tail = 0;
        std::memcpy(&tail, data + i, size - i);
        lanes[3] = (lanes[3] ^ tail) * kMultiplier;
    }
    uint64_t h = lanes[0] ^ (lanes[1] >> 17 | lanes[1] << 47) ^ (lanes[2] >> 31 | lanes[2] << 33)
        ^ (lanes[3] >> 43 | lanes[3] << 21);
    // Every input bit reaches the top bits, which endsBlock() looks at.
    h ^= h >> 32;
    h *= kMultiplier;
    h ^= h >> 29;
    h *= kMultiplier;
    return h ^ (h >> 32);
}

} // namespace CellBlock
