#pragma once

#include "copy/ReaderProcess.h"
#include "copy/RecordSource.h"

#include <memory>
#include <string>

// Reads the two tables from a Jet file (Jet 3, Jet 4, .accdb). Each table is read
// in a child process (ReaderProcess) that opens the file with JetDatabase and sends
// the records as frames (FrameWriter); this side decodes them one at a time, so
// memory stays bounded by the largest record. A crash, hang or flood of messages in
// the child becomes a CopyError that names the file.
class JetSource : public RecordSource {
public:
    // Takes the file's path and the reader's limits. Raises nothing; the file is
    // opened by openTable.
    JetSource(std::string path, ReaderProcess::Limits limits);
    ~JetSource() override;

    TableFacts openTable(const std::string& table) override;
    bool next(CopyRecord& out) override;
    std::int64_t closeTable() override;

    // The child's work for one table: opens path, finds table and the four columns,
    // and writes the facts, the records and the end to resultFd. Returns the child's
    // exit code (0, also after a failure that it could report as a frame).
    static int readTable(const std::string& path, const std::string& table, int resultFd);

private:
    char readFrame(std::string& payload);
    // Reads exactly size bytes of the reader's results; false when they ended
    // before the first. Raises CopyError naming the file.
    bool readFromReader(char* into, std::size_t size);
    [[noreturn]] void failed(const std::string& payload);
    // Raises CopyError, once, for a reader that ended before its results did:
    // stopped from outside, or (the file damaged) any other way.
    [[noreturn]] void stopped();

    std::string path_;
    ReaderProcess::Limits limits_;
    std::unique_ptr<ReaderProcess> reader_;
    std::string payload_;
    std::int64_t counted_ = -1;
};
