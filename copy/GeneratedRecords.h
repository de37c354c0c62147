#pragma once

#include "copy/Xorshift.h"

#include <cstdint>
#include <string>

// Generated records for benchmarks and large test databases: keywords of two
// words from a small vocabulary (accented ones among them) and a number, notes
// of two or three lines with a document path and a link, stamps spread over
// ten years. The sequence is the same on every run and machine.
class GeneratedRecords {
public:
    struct Record {
        std::string keywords;
        std::string notes; // lines joined by CR LF, as the program stores them
        std::string stamp; // yyyymmdd_hhmmss
    };

    // Writes the next record of the sequence into out. Raises nothing but bad_alloc.
    void next(Record& out);

private:
    Xorshift random_;
    std::int64_t index_ = 0;
};
