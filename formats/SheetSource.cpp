/*
 * Gives the copy its records from a .csv or .xlsx file. Only the first copied table gets rows. A
 * workbook is first turned into CSV by WorkbookReader in a ReaderProcess held to limits_, which
 * writes a temporary file. That file is then read with a CsvReader, exactly like a CSV. readHeader
 * maps the header's names onto the four record columns, and next builds each CopyRecord: column 0
 * is the Id and columns 1 to 3 are texts. Every fault in the sheet raises a Sheet CopyError naming
 * the line or row, before anything is copied.
 */
#include "formats/SheetSource.h"

#include "copy/CopyError.h"
#include "copy/FrameWriter.h"
#include "data/engine/StorableText.h"
#include "formats/SheetReader.h"
#include "formats/WorkbookReader.h"

#include <QString>
#include <QTemporaryFile>

#include <charconv>
#include <new>

namespace {

// Takes base-10 digits with an optional leading minus, and the whole text must be used. "12" gives
// 12, while "", "12a", " 1", "+1" and values out of range give nullopt.
std::optional<std::int64_t> wholeNumber(const std::string& text)
{
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

std::string knownColumns()
{
    std::string known;
    for (const char* c : kRecordColumns)
        known += (known.empty() ? "" : ", ") + std::string(c);
    return known;
}

bool sameInAnyCase(const std::string& a, const char* b)
{
    return QString::fromUtf8(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Reads a 32-bit little-endian number: the bytes 01 00 00 00 give 1.
std::uint32_t get32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(p[i]);
    return v;
}

} // namespace

std::optional<SheetSource::Form> SheetSource::formOf(const std::string& path)
{
    const QString p = QString::fromUtf8(path);
    if (p.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return Form::Csv;
    if (p.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return Form::Workbook;
    return std::nullopt;
}

SheetSource::SheetSource(std::string path, Form form, ReaderProcess::Limits limits)
    : path_(std::move(path))
    , form_(form)
    , limits_(limits)
{
}

SheetSource::~SheetSource() = default;

RecordSource::TableFacts SheetSource::openTable(const std::string& table)
{
    // Every other table gets no rows, since next returns false when mainTable_ is false.
    mainTable_ = table == kCopiedTables[0];
    delivered_ = 0;
    if (mainTable_) {
        if (form_ == Form::Workbook)
            readWorkbook();
        else
            openCsv(path_, false);
        readHeader();
    }
    return {};
}

void SheetSource::openCsv(const std::string& path, bool workbook)
{
    in_.open(path, std::ios::binary);
    if (!in_)
        throw CopyError(CopyError::Kind::NotADatabase, path_ + " cannot be read");
    // For a workbook, messages name the workbook with "(its rows)", not the temporary file.
    reader_ = std::make_unique<CsvReader>(in_, workbook ? path_ + " (its rows)" : path_);
}

void SheetSource::readWorkbook()
{
    // rows_ owns the temporary file, which stays until closeTable resets it.
    rows_ = std::make_unique<QTemporaryFile>();
    if (!rows_->open())
        throw CopyError(CopyError::Kind::Target, "no temporary file can be made for the rows of " + path_);
    const std::string rowsPath = rows_->fileName().toStdString();
    const std::string path = path_;
    // Runs in the reader process. It writes the CSV to rowsPath and then reports one frame through
    // FrameWriter: end(0) on success, or the error's kind and message. Running out of memory is
    // reported as a Limit error.
    ReaderProcess reader(
        [path, rowsPath](int fd) {
            FrameWriter out(fd);
            try {
                std::ofstream rows(rowsPath, std::ios::binary | std::ios::trunc);
                WorkbookReader::toCsv(path, path, rows);
                return out.end(0) ? 0 : 1;
            } catch (const CopyError& e) {
                return out.failure(int(e.kind()), e.what()) ? 0 : 1;
            } catch (const std::bad_alloc&) {
                return out.failure(int(CopyError::Kind::Limit), path + " is too large to read") ? 0 : 1;
            }
        },
        limits_);
    // Each frame starts with a tag byte and a 32-bit little-endian payload length. 'E' together
    // with a clean finish means the rows are ready. For 'X', the payload holds the kind in its
    // first byte and the message after it.
    char head[5];
    std::string payload;
    try {
        if (reader.read(head, sizeof head)) {
            payload.resize(get32(head + 1));
            if (payload.empty() || reader.read(payload.data(), payload.size())) {
                if (head[0] == 'E' && reader.finish().empty()) {
                    openCsv(rowsPath, true);
                    return;
                }
                if (head[0] == 'X' && !payload.empty())
                    throw CopyError(CopyError::Kind(static_cast<unsigned char>(payload[0])), payload.substr(1));
            }
        }
    } catch (const CopyError& e) {
        // A Limit error gets the workbook's path added to it; other kinds pass through unchanged.
        if (e.kind() != CopyError::Kind::Limit)
            throw;
        throw CopyError(CopyError::Kind::Limit, path_ + " cannot be read: " + e.what());
    }
    // A missing or short frame, or an unknown tag, is a Limit error if the process was stopped
    // from outside, and a Sheet error otherwise.
    const std::string what = reader.finish();
    throw CopyError(reader.stoppedFromOutside() ? CopyError::Kind::Limit : CopyError::Kind::Sheet,
                    path_ + " cannot be read as a workbook: its reader " + (what.empty() ? "sent no rows" : what));
}

void SheetSource::unfit(std::int64_t line, const std::string& why) const
{
    throw CopyError(CopyError::Kind::Sheet,
                    path_ + ": " + (form_ == Form::Workbook ? "row " : "line ") + std::to_string(line) + ": " + why
                        + "; nothing was copied");
}

void SheetSource::readHeader()
{
    CsvReader::Row header;
    if (!reader_->next(header))
        throw CopyError(CopyError::Kind::Sheet,
                        path_ + " holds no header row; its first row must name the columns (" + knownColumns() + ")");
    // A CSV without a byte-order mark is read in the plain form. There an empty unquoted field is
    // a missing value, and a row must not be shorter than the header.
    plain_ = form_ == Form::Csv && !reader_->byteOrderMark();
    const size_t first = form_ == Form::Workbook ? 1 : 0; // a workbook's rows begin with their number
    width_ = header.fields.size();
    for (size_t i = first; i < header.fields.size(); ++i) {
        const std::string name = header.fields[i].value_or("");
        int field = -1;
        // Only the first four record columns can be named, in any letter case. A header field that
        // is missing reads as "" and is refused as an unknown column.
        for (int c = 0; c < 4; ++c) {
            if (sameInAnyCase(name, kRecordColumns[c]))
                field = c;
        }
        if (field < 0)
            unfit(header.line, "the header names the column \"" + name + "\"; the columns are " + knownColumns());
        if (columnOf_[field] >= 0)
            unfit(header.line, "the header names the column " + std::string(kRecordColumns[field]) + " twice");
        columnOf_[field] = int(i);
    }
}

bool SheetSource::next(CopyRecord& out)
{
    if (!mainTable_)
        return false;
    CsvReader::Row row;
    if (!reader_->next(row))
        return false;
    std::int64_t line = row.line;
    if (form_ == Form::Workbook)
        line = wholeNumber(row.fields.empty() ? std::string() : row.fields[0].value_or("")).value_or(0);
    // A row longer than the header is always refused. A shorter row is refused only in the plain
    // form.
    if (row.fields.size() > width_)
        unfit(line,
              "it has " + std::to_string(row.fields.size()) + " fields, the header names " + std::to_string(width_));
    if (plain_ && row.fields.size() < width_)
        unfit(line,
              "it has " + std::to_string(row.fields.size()) + " fields, the header names " + std::to_string(width_));
    for (int c = 1; c < 4; ++c) {
        const int at = columnOf_[c];
        if (at < 0) {
            out[size_t(c)] = CellValue::null();
            continue;
        }
        std::optional<std::string>& field
            = row.fields.size() > size_t(at) ? row.fields[size_t(at)] : row.fields.emplace_back();
        if (!field && !plain_)
            field.emplace();
        if (!field) {
            out[size_t(c)] = CellValue::null();
            continue;
        }
        // A text holding NUL or half of a character is refused, with the position given by
        // StorableText.
        if (const std::optional<StorableText::Refusal> refusal = StorableText::check(QString::fromUtf8(*field)))
            unfit(line,
                  std::string("its ") + kRecordColumns[c] + " holds "
                      + (refusal->problem == StorableText::Problem::Nul ? "the character NUL" : "half of a character")
                      + " at position " + std::to_string(refusal->position) + ", which cannot be stored");
        out[size_t(c)] = CellValue::ofText(std::move(*field));
    }
    // Without an Id column, rows are numbered 1, 2, 3 in the order they are read.
    std::int64_t id = delivered_ + 1;
    if (columnOf_[0] >= 0) {
        const size_t at = size_t(columnOf_[0]);
        const std::string text = at < row.fields.size() ? row.fields[at].value_or("") : std::string();
        const std::optional<std::int64_t> given = wholeNumber(text);
        if (!given)
            unfit(line,
                  text.empty() ? std::string("it has no Id; give every row an Id, or leave out the Id column")
                               : "its Id \"" + text + "\" is no whole number");
        const auto [it, isNew] = lineOfId_.emplace(*given, line);
        if (!isNew)
            unfit(line,
                  "its Id " + text + " is given already on " + (form_ == Form::Workbook ? "row " : "line ")
                      + std::to_string(it->second));
        id = *given;
    }
    out[0] = CellValue::ofInteger(id);
    ++delivered_;
    return true;
}

std::int64_t SheetSource::closeTable()
{
    // The reader is dropped before its stream is closed. Resetting rows_ then removes the
    // workbook's temporary CSV.
    reader_.reset();
    in_.close();
    rows_.reset();
    lineOfId_.clear();
    return delivered_;
}
