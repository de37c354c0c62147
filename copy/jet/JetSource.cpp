/*
 * Reads one Jet table through a child process and turns its frames back into records. readTable
 * runs in the child: it opens the file and checks the four record columns. It then writes a facts
 * frame, one record frame per row and an end frame with the count, or a failure frame when a
 * CopyError or bad_alloc stops it. On this side, openTable starts the child and expects the facts
 * frame, next decodes record frames until the end frame stores the count, and closeTable waits for
 * the child and returns that count. A child that ends early becomes a Limit or Damaged CopyError.
 */
#include "copy/jet/JetSource.h"

#include "copy/CopyError.h"
#include "copy/FrameWriter.h"
#include "copy/MissingTable.h"
#include "copy/jet/JetDatabase.h"
#include "copy/jet/MdbInclude.h"

#include <cstring>

namespace {

// A frame no larger than this: a long value holds at most 1 GiB, which UTF-8 may
// make half as long again.
constexpr std::uint32_t kMaxPayload = 0x7FFFFFFFu;

// Little-endian decoders of frame fields: p[0] is the lowest byte, so the bytes 01 00 00 00 give
// 1.
std::uint64_t get64(const char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}
std::uint32_t get32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

// The accepted types of the id column (record column 0) and of the other three columns.
bool isWholeNumber(int type)
{
    return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}
bool isText(int type)
{
    return type == MDB_TEXT || type == MDB_MEMO;
}

// Both helpers raise Kind::MissingTable, so a missing or mistyped column is reported with the same
// kind as an absent table; column indexes kRecordColumns.
CopyError missingColumn(const std::string& path, const std::string& table, int column)
{
    return CopyError(CopyError::Kind::MissingTable,
                     path + ": table " + table + " has no column " + kRecordColumns[column]);
}

CopyError wrongColumnType(const std::string& path, const std::string& table, int column)
{
    return CopyError(CopyError::Kind::MissingTable,
                     path + ": column " + kRecordColumns[column] + " of table " + table + " is not of type "
                         + (column == 0 ? "number" : "text or memo"));
}

} // namespace

JetSource::JetSource(std::string path, ReaderProcess::Limits limits)
    : path_(std::move(path))
    , limits_(limits)
{
}

JetSource::~JetSource() = default;

int JetSource::readTable(const std::string& path, const std::string& table, int resultFd)
{
    FrameWriter out(resultFd);
    try {
        const JetDatabase db(path);
        const auto t = db.openTable(table);
        if (!t)
            throw missingTable(path, table, db.tableNames());
        std::vector<int> wanted;
        // Column 0 must be a whole number and columns 1 to 3 text or memo. wanted holds their
        // indexes in the table in kRecordColumns order, which is the order of the cells in each
        // record frame.
        for (int c = 0; c < 4; ++c) {
            const int i = t->columnIndex(kRecordColumns[c]);
            if (i < 0)
                throw missingColumn(path, table, c);
            const int type = t->columns()[size_t(i)].type;
            if (c == 0 ? !isWholeNumber(type) : !isText(type))
                throw wrongColumnType(path, table, c);
            wanted.push_back(i);
        }
        // A false from the writer ends the child with exit code 1 and sends nothing further.
        if (!out.facts(t->headerRowCount(), t->lastAutoNumber()))
            return 1;
        std::int64_t count = 0;
        bool gone = false;
        // The scan cannot be stopped from the callback. After the first failed write the remaining
        // rows are still walked but not sent, and since gone skips end, no end frame follows.
        t->scan(wanted, [&](std::vector<CellValue>& values) {
            if (!gone && !out.record(values))
                gone = true;
            ++count;
        });
        return gone || !out.end(count) ? 1 : 0;
    } catch (const CopyError& e) {
        // A failure that was reported exits 0: the error travels in the failure frame, so the exit
        // code only tells whether that frame could be written.
        return out.failure(int(e.kind()), e.what()) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        // Running out of memory while decoding, e.g. on a very large long value, is reported to
        // the parent as Damaged.
        return out.failure(int(CopyError::Kind::Damaged), path + " is damaged: a value is too large to read") ? 0 : 1;
    }
}

RecordSource::TableFacts JetSource::openTable(const std::string& table)
{
    // counted_ starts at -1, so a closeTable that saw no end frame returns -1, which never equals
    // a read count in TableCopier.
    counted_ = -1;
    const std::string path = path_;
    // path and table are captured by value for the child's work.
    reader_ = std::make_unique<ReaderProcess>([path, table](int fd) { return readTable(path, table, fd); }, limits_);
    const char type = readFrame(payload_);
    if (type == 'X')
        failed(payload_);
    // The facts frame must be of type F with exactly 16 bytes: the header's row count, then the
    // last autonumber, 8 bytes each.
    if (type != 'F' || payload_.size() != 16)
        throw CopyError(CopyError::Kind::Damaged, path_ + ": the reader sent no facts of table " + table);
    TableFacts facts;
    facts.expectedCount = std::int64_t(get64(payload_.data()));
    facts.lastId = std::int64_t(get64(payload_.data() + 8));
    return facts;
}

char JetSource::readFrame(std::string& payload)
{
    char head[5];
    if (!readFromReader(head, sizeof head))
        stopped();
    // A frame is one type byte and a 4-byte little-endian length, then that many payload bytes. A
    // length beyond kMaxPayload is rejected before the buffer is resized.
    const std::uint32_t size = get32(head + 1);
    if (size > kMaxPayload)
        throw CopyError(CopyError::Kind::Damaged, path_ + ": the reader sent a broken frame");
    payload.resize(size);
    // An empty payload needs no further read.
    if (size > 0 && !readFromReader(payload.data(), size))
        stopped();
    return head[0];
}

bool JetSource::readFromReader(char* into, std::size_t size)
{
    try {
        // A Limit error not caused by the reader being stopped from outside is blamed on the file.
        // Any other CopyError during the read means the reader ended, and stopped() raises the
        // final error.
        return reader_->read(into, size);
    } catch (const CopyError& e) {
        if (e.kind() == CopyError::Kind::Limit && !reader_->stoppedFromOutside())
            throw CopyError(CopyError::Kind::Limit, path_ + " cannot be read: " + e.what() + " (is the file damaged?)");
        stopped(); // part way through its results: the reader has ended
    }
}

void JetSource::failed(const std::string& payload)
{
    // A failure payload is one kind byte followed by the message; an empty payload becomes a bare
    // Damaged error for the file.
    const int kind = payload.empty() ? int(CopyError::Kind::Damaged) : static_cast<unsigned char>(payload[0]);
    reader_.reset();
    throw CopyError(CopyError::Kind(kind), payload.empty() ? path_ + " is damaged" : payload.substr(1));
}

void JetSource::stopped()
{
    // finish is asked before the reader is reset, so its account of how the reader ended can go
    // into the message.
    const std::string what = reader_->finish();
    const bool fromOutside = reader_->stoppedFromOutside();
    reader_.reset();
    if (fromOutside) {
        throw CopyError(CopyError::Kind::Limit,
                        path_ + " could not be read to its end: the reader " + what + ". Run the copy again.");
    }
    throw CopyError(CopyError::Kind::Damaged,
                    path_ + " is damaged: reading it stopped before the end"
                        + (what.empty() ? "" : " (the reader " + what + ")"));
}

bool JetSource::next(CopyRecord& out)
{
    const char type = readFrame(payload_);
    if (type == 'X')
        failed(payload_);
    // An E frame of 8 bytes is the end, carrying the child's count; next then returns false and
    // leaves out untouched. An E frame of any other size falls through to the broken-frame error.
    if (type == 'E' && payload_.size() == 8) {
        counted_ = std::int64_t(get64(payload_.data()));
        return false;
    }
    if (type != 'R')
        throw CopyError(CopyError::Kind::Damaged, path_ + ": the reader sent a broken frame");
    const char* p = payload_.data();
    const char* end = p + payload_.size();
    const auto broken
        = [this] { return CopyError(CopyError::Kind::Damaged, path_ + ": the reader sent a broken record"); };
    // Each cell is a kind byte followed by nothing for Null, 8 bytes for Integer or Real, or a
    // 4-byte length and that many bytes for Text or Blob. The frame must fill exactly the cells of
    // out, and leftover bytes make a broken record.
    for (CellValue& v : out) {
        if (p >= end)
            throw broken();
        const auto kind = CellValue::Kind(static_cast<unsigned char>(*p++));
        switch (kind) {
        case CellValue::Kind::Null:
            v = CellValue::null();
            break;
        case CellValue::Kind::Integer:
        case CellValue::Kind::Real:
            if (end - p < 8)
                throw broken();
            if (kind == CellValue::Kind::Integer) {
                v = CellValue::ofInteger(std::int64_t(get64(p)));
            } else {
                const std::uint64_t bits = get64(p);
                double d = 0;
                // The Real's bits are copied into the double unchanged, so the value is exactly
                // the one the child sent.
                std::memcpy(&d, &bits, 8);
                v = CellValue::ofReal(d);
            }
            p += 8;
            break;
        case CellValue::Kind::Text:
        case CellValue::Kind::Blob: {
            if (end - p < 4)
                throw broken();
            const std::uint32_t n = get32(p);
            p += 4;
            // The comparison is done in 64 bits, so a length near 4 GiB cannot pass by turning
            // negative.
            if (std::uint64_t(end - p) < n)
                throw broken();
            v.kind = kind;
            v.bytes.assign(p, n);
            p += n;
            break;
        }
        default:
            throw broken();
        }
    }
    if (p != end)
        throw broken();
    return true;
}

std::int64_t JetSource::closeTable()
{
    // A non-empty text from finish means the reader ended badly even after its end frame, and
    // stopped() reports it. With no reader open, counted_ is simply returned.
    if (reader_ && !reader_->finish().empty())
        stopped();
    reader_.reset();
    return counted_;
}
