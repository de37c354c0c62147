/*
 * Each frame's bytes are gathered in out_ and written to the pipe once out_ reaches 256 KiB, or at
 * once for the end and failure frames. payload_ is reused for every frame so that a frame's
 * payload is built without a new string each time. Writes loop until every byte is gone.
 */
#include "copy/FrameWriter.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::size_t kFlushAt = std::size_t(256) * 1024;

// Little-endian: the lowest byte goes first.
void put64(std::string& s, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}
void put32(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

// write may take fewer bytes than asked for, so this loops on the rest; an interrupted call is
// retried, and an error or a zero-byte write is reported as false.
bool writeAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

} // namespace

bool FrameWriter::frame(char type, const std::string& payload)
{
    // The type and length go into the buffer first, so a large payload follows its header once the
    // buffer is flushed.
    out_ += type;
    put32(out_, std::uint32_t(payload.size()));
    // A large payload goes out directly instead of being copied into the buffer.
    if (payload.size() >= kFlushAt)
        return flush() && writeAll(fd_, payload.data(), payload.size());
    out_ += payload;
    // Below the threshold nothing is written yet; the frame waits in out_ and success is reported.
    return out_.size() < kFlushAt || flush();
}

bool FrameWriter::flush()
{
    const bool ok = writeAll(fd_, out_.data(), out_.size());
    out_.clear();
    return ok;
}

bool FrameWriter::facts(std::int64_t expectedCount, std::int64_t lastId)
{
    payload_.clear();
    // A facts frame is 21 bytes: the type, a length of 16, and two 8-byte numbers.
    put64(payload_, std::uint64_t(expectedCount));
    put64(payload_, std::uint64_t(lastId));
    return frame('F', payload_);
}

bool FrameWriter::record(const std::vector<CellValue>& values)
{
    payload_.clear();
    for (const CellValue& v : values) {
        payload_ += char(v.kind);
        switch (v.kind) {
        case CellValue::Kind::Null:
            break;
        case CellValue::Kind::Integer:
            put64(payload_, std::uint64_t(v.integer));
            break;
        case CellValue::Kind::Real: {
            std::uint64_t bits = 0;
            // The double's raw bit pattern is copied, so the reader gets the exact value back, NaN
            // included.
            std::memcpy(&bits, &v.real, 8);
            put64(payload_, bits);
            break;
        }
        case CellValue::Kind::Text:
        case CellValue::Kind::Blob:
            put32(payload_, std::uint32_t(v.bytes.size()));
            payload_ += v.bytes;
            break;
        }
    }
    return frame('R', payload_);
}

bool FrameWriter::end(std::int64_t count)
{
    payload_.clear();
    put64(payload_, std::uint64_t(count));
    // End and failure frames are flushed at once, so the reader never waits on a buffered last
    // frame.
    return frame('E', payload_) && flush();
}

bool FrameWriter::failure(int kind, const std::string& message)
{
    payload_.clear();
    payload_ += char(kind);
    payload_ += message;
    return frame('X', payload_) && flush();
}
