/*
 * Parses CSV records from a stream that it reads in 64 KiB blocks into buffer_, with at_ marking
 * the next unread byte. On the first next, start() runs once: it loads the header line, skips a
 * byte-order mark and picks the separator. After that, each next() reads one record field by field
 * through get and peek, and keeps line_ counting the file's lines across quoted line breaks.
 */
#include "formats/SheetReader.h"

#include "copy/CopyError.h"

#include <string_view>

namespace {

constexpr size_t kBlockBytes = 1 << 16;
// The header row is looked at whole for its separator; a longer one is
// searched only this far.
constexpr size_t kHeaderLookBytes = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

CsvReader::CsvReader(std::istream& in, std::string name)
    : in_(in)
    , name_(std::move(name))
{
}

// Drops the bytes already read before appending the next block, so the buffer holds only unread
// data. Any position into buffer_ is therefore invalid after a fill. Returns false when the stream
// gave no byte.
bool CsvReader::fill()
{
    if (at_ > 0) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    const size_t had = buffer_.size();
    buffer_.resize(had + kBlockBytes);
    in_.read(buffer_.data() + had, std::streamsize(kBlockBytes));
    buffer_.resize(had + size_t(in_.gcount()));
    return buffer_.size() > had;
}

int CsvReader::peek()
{
    if (at_ == buffer_.size() && !fill())
        return -1;
    return static_cast<unsigned char>(buffer_[at_]);
}

int CsvReader::get()
{
    const int c = peek();
    if (c >= 0)
        ++at_;
    return c;
}

void CsvReader::start()
{
    started_ = true;
    // Loads blocks until the unread data holds a CR or LF, reaches 1 MiB, or the stream ends.
    while (buffer_.size() - at_ < kHeaderLookBytes && buffer_.find('\n', at_) == std::string::npos
           && buffer_.find('\r', at_) == std::string::npos && fill()) { }
    if (std::string_view(buffer_).substr(at_).starts_with(kByteOrderMark)) {
        byteOrderMark_ = true;
        at_ += kByteOrderMark.size();
    }
    bool quoted = false;
    // A quote toggles quoting. The first comma, semicolon or tab outside quotes becomes the
    // separator, so "a;b,c" picks ';'. If the line ends before any of them, the separator stays
    // ','.
    for (size_t i = at_; i < buffer_.size(); ++i) {
        const char c = buffer_[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ',' || c == ';' || c == '\t')) {
            separator_ = c;
            return;
        } else if (!quoted && (c == '\r' || c == '\n')) {
            return;
        }
    }
}

bool CsvReader::next(Row& row)
{
    if (!started_)
        start();
    row.fields.clear();
    int c = peek();
    // Lines that hold nothing are passed over.
    while (c == '\r' || c == '\n') {
        get();
        if (c == '\r' && peek() == '\n')
            get();
        ++line_;
        c = peek();
    }
    if (c < 0)
        return false;
    row.line = line_;
    for (;;) {
        std::optional<std::string> field;
        c = get();
        // A quoted field is set even when it is empty, so "" gives an empty text and not nullopt.
        if (c == '"') {
            const std::int64_t opened = line_;
            field.emplace();
            for (;;) {
                c = get();
                if (c < 0)
                    throw CopyError(CopyError::Kind::Sheet,
                                    name_ + ": line " + std::to_string(opened)
                                        + ": a quote is opened and never closed");
                if (c == '"') {
                    // A doubled quote stands for one quote: the second quote is read and kept.
                    if (peek() != '"')
                        break;
                    get();
                } else if (c == '\n' || (c == '\r' && peek() != '\n')) {
                    ++line_;
                }
                field->push_back(char(c));
            }
            c = get();
            // After the closing quote, only the separator, a line end or the end of the file may
            // follow.
            if (c >= 0 && c != separator_ && c != '\r' && c != '\n')
                throw CopyError(
                    CopyError::Kind::Sheet,
                    name_ + ": line " + std::to_string(line_)
                        + ": a closing quote is followed by more text; double a quote inside a quoted text");
        } else {
            // The field stays nullopt unless a byte is read, so an empty unquoted field is a
            // missing value.
            while (c >= 0 && c != separator_ && c != '\r' && c != '\n') {
                if (!field)
                    field.emplace();
                field->push_back(char(c));
                c = get();
            }
        }
        row.fields.push_back(std::move(field));
        // A separator that ends a line is followed by one more field, which is nullopt.
        if (c == separator_)
            continue;
        if (c == '\r' && peek() == '\n')
            get();
        // At the end of the file the line count is left as it is.
        if (c >= 0)
            ++line_;
        return true;
    }
}
