#include "data/engine/FileKind.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The header key of a Jet file without page encryption: the value at 0x3e is this
// constant exactly; any other value is the seed of the page encryption.
constexpr std::uint32_t kPlainKey = 0x4ebc8afbu;

} // namespace

FileKind FileKind::of(const std::string& path)
{
    FileKind result;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return result;
    unsigned char h[0x80] = {};
    const size_t n = std::fread(h, 1, sizeof h, f.get());
    result.kind_ = Kind::Unknown;
    if (n >= 16 && std::memcmp(h, "SQLite format 3\0", 16) == 0) {
        result.kind_ = Kind::Sqlite;
        return result;
    }
    if (n < 0x42 || h[0] != 0 || h[1] != 1 || h[2] != 0 || h[3] != 0)
        return result;
    const bool jet = std::memcmp(h + 4, "Standard Jet DB\0", 16) == 0;
    const bool ace = std::memcmp(h + 4, "Standard ACE DB\0", 16) == 0;
    if (!jet && !ace)
        return result;
    switch (h[0x14]) {
    case 0:
        result.kind_ = Kind::Jet3;
        break;
    case 1:
        result.kind_ = Kind::Jet4;
        break;
    default:
        result.kind_ = Kind::Ace;
        break;
    }
    const std::uint32_t key = std::uint32_t(h[0x3e]) | std::uint32_t(h[0x3f]) << 8 | std::uint32_t(h[0x40]) << 16
        | std::uint32_t(h[0x41]) << 24;
    result.encrypted_ = key != kPlainKey;
    return result;
}
