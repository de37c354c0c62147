#pragma once

#include "copy/CellValue.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the reader's results as frames on a pipe: one byte of type, four bytes of
// payload length (little-endian), the payload. Types: 'F' the facts of a table
// (expected count, last autonumber: 8 bytes each), 'R' a record (its values), 'E'
// the end of a table (the count read: 8 bytes), 'X' a failure (one byte of
// CopyError::Kind, then the message). A value is one byte of CellValue::Kind, then
// 8 bytes for Integer and Real, or 4 bytes of length and the bytes for Text and Blob.
class FrameWriter {
public:
    // Writes to fd (not owned). Raises nothing.
    explicit FrameWriter(int fd)
        : fd_(fd)
    {
    }

    // Each writes one frame; they return false when the pipe is gone.
    bool facts(std::int64_t expectedCount, std::int64_t lastId);
    bool record(const std::vector<CellValue>& values);
    bool end(std::int64_t count);
    bool failure(int kind, const std::string& message);

    // Writes out what is buffered; returns false when the pipe is gone.
    bool flush();

private:
    bool frame(char type, const std::string& payload);

    int fd_;
    std::string out_;
    std::string payload_;
};
