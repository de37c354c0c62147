#include "data/engine/FileKind.h"

#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor opened for reading, closed when it goes.
class ReadDescriptor {
public:
    explicit ReadDescriptor(const std::string& path)
        // Without waiting: opening a named pipe would wait for a writer.
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
    {
    }
    ~ReadDescriptor()
    {
        // Closing what was only read loses nothing, whatever close() says.
        if (fd_ >= 0 && ::close(fd_) != 0)
            return;
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads up to size bytes from the start of fd; the count read.
size_t readHeader(int fd, unsigned char* into, size_t size)
{
    size_t n = 0;
    while (n < size) {
        const ssize_t got = ::read(fd, into + n, size - n);
        if (got <= 0)
            break;
        n += size_t(got);
    }
    return n;
}

// The header key of a Jet file without page encryption: the value at 0x3e is this
// constant exactly; any other value is the seed of the page encryption.
constexpr std::uint32_t kPlainKey = 0x4ebc8afbu;

} // namespace

FileKind FileKind::of(const std::string& path)
{
    FileKind result;
    const ReadDescriptor f(path);
    struct stat status { };
    if (f.fd() < 0 || ::fstat(f.fd(), &status) != 0)
        return result;
    result.kind_ = Kind::Unknown;
    // Only a file has a header: a pipe, a device or a folder is of no kind.
    if (!S_ISREG(status.st_mode))
        return result;
    unsigned char h[0x80] = {};
    const size_t n = readHeader(f.fd(), h, sizeof h);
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
