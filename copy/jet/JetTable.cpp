/*
 * Walks the rows of one Jet table page by page and decodes the wanted columns into CellValues. The
 * constructor reads the definition page for the header row count and last autonumber, then takes
 * the usage map and the columns from libmdb's table definition. scan lists the pages in the usage
 * map and keeps only data pages owned by this table. It follows moved-row pointers and hands each
 * live row to decodeRow, which finds fixed and variable values through the null mask and the
 * offset table. readLongValue gathers memo and OLE values from inline bytes, one row elsewhere, or
 * a chain of rows. Any inconsistency raises a Damaged CopyError naming the file and the table.
 */
#include "copy/jet/JetTable.h"

#include "copy/CopyError.h"
#include "copy/jet/JetDatabase.h"
#include "copy/jet/JetText.h"
#include "copy/jet/MdbInclude.h"

#include <cstring>
#include <strings.h>

void JetTableDefFreer::operator()(void* table) const
{
    mdb_free_tabledef(static_cast<MdbTableDef*>(table));
}

namespace {

// Row offsets on a data page: the low 13 bits are where the row starts; 0x8000
// marks a deleted row, 0x4000 a row whose data was moved: it holds only the row
// number and page of where its data lives now. The moved-to row is itself marked
// deleted, so that a walk over the pages meets it once, through the pointer.
constexpr unsigned kDeletedRow = 0x8000;
constexpr unsigned kMovedRow = 0x4000;
constexpr unsigned kOffsetMask = 0x1FFF;
// kMaxMoves bounds how many moved-row pointers one row may follow, so a cycle of pointers ends in
// an error instead of looping.
constexpr int kMaxMoves = 8;

constexpr unsigned char kDataPage = 0x01;
constexpr unsigned char kTableDefPage = 0x02;
constexpr unsigned char kUsageMapPage = 0x05;

// Long values (memo, OLE): the first four bytes hold the length and, in the top two
// bits, where the data is.
constexpr std::uint32_t kLongInline = 0x80000000u;
constexpr std::uint32_t kLongOneRow = 0x40000000u;
constexpr std::uint32_t kLongLengthMask = 0x3FFFFFFFu;
// The fields read from a long value's header are the length word at byte 0 and a page-and-row word
// at byte 4.
constexpr int kLongHeader = 12;

// Little-endian readers; p must have 2 or 4 readable bytes.
unsigned u16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}
std::uint32_t u32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

JetTable::JetTable(const JetDatabase& db, std::uint32_t tdefPage, std::string name)
    : db_(db)
    , tdefPage_(tdefPage)
    , name_(std::move(name))
{
    auto* mdb = static_cast<MdbHandle*>(db.handle());
    std::vector<unsigned char> page;
    db.readPage(tdefPage, page);
    // readPage guarantees a full page, so page[0] and the header fields read below are in range.
    if (page[0] != kTableDefPage)
        damaged("its definition page " + std::to_string(tdefPage) + " is no table definition");
    // The header's row count and last autonumber sit 4 bytes further in for Jet 4 than for Jet 3.
    const int rowsAt = db.isJet3() ? 12 : 16;
    const int autoAt = db.isJet3() ? 16 : 20;
    headerRows_ = u32(&page[size_t(rowsAt)]);
    lastAutoNumber_ = u32(&page[size_t(autoAt)]);

    MdbCatalogEntry entry{};
    entry.mdb = mdb;
    entry.object_type = MDB_TABLE;
    entry.table_pg = tdefPage;
    // snprintf cuts a name longer than object_name short rather than writing past it.
    std::snprintf(entry.object_name, sizeof entry.object_name, "%s", name_.c_str());
    MdbTableDef* def = mdb_read_table(&entry);
    if (!def)
        damaged("its definition cannot be read");
    def_.reset(def);
    // The definition keeps a pointer to the entry, which lives on this stack only.
    def->entry = nullptr;
    // A map shorter than 5 bytes cannot hold the type byte and the 4-byte first page that
    // dataPages reads without checking.
    if (def->map_sz < 5 || !def->usage_map)
        damaged("its map of pages is empty");
    usageMap_.assign(reinterpret_cast<const char*>(def->usage_map), def->map_sz);
    varColumns_ = int(def->num_var_cols);
    // The entry is attached only while mdb_read_columns runs, then detached again, so def_ never
    // keeps the address of this stack frame.
    def->entry = &entry;
    GPtrArray* cols = mdb_read_columns(def);
    def->entry = nullptr;
    // A column list that cannot be read, or that differs in length from the definition's num_cols,
    // counts as damage.
    if (!cols || cols->len != def->num_cols)
        damaged("its columns cannot be read");
    for (guint i = 0; i < cols->len; ++i) {
        const auto* c = static_cast<const MdbColumn*>(g_ptr_array_index(cols, i));
        JetColumn col;
        col.name = c->name;
        col.type = c->col_type;
        col.size = c->col_size;
        col.fixed = c->is_fixed != 0;
        col.autoNumber = c->is_long_auto != 0;
        col.number = c->col_num;
        col.varIndex = int(c->var_col_num);
        col.fixedOffset = c->fixed_offset;
        columns_.push_back(std::move(col));
    }
}

// The search ignores letter case, and the first match wins when names differ only in case; -1 when
// there is none.
int JetTable::columnIndex(const std::string& name) const
{
    for (size_t i = 0; i < columns_.size(); ++i)
        if (strcasecmp(columns_[i].name.c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

void JetTable::damaged(const std::string& what) const
{
    throw CopyError(CopyError::Kind::Damaged, db_.path() + " is damaged: table " + name_ + ": " + what);
}

std::vector<std::uint32_t> JetTable::dataPages() const
{
    // The usage map: type 0 holds a first page and a bitmap in place; type 1 holds the
    // numbers of map pages, each a bitmap over (page size - 4) * 8 pages.
    std::vector<std::uint32_t> pages;
    const auto* map = reinterpret_cast<const unsigned char*>(usageMap_.data());
    const size_t size = usageMap_.size();
    // fileLimit is 2^32 because page numbers are 32 bits. E.g. a first page of 0xFFFFFFF0 with bit
    // 20 set reaches 0x100000004 and is reported as damage.
    const std::uint64_t fileLimit = 1ull << 32;
    if (map[0] == 0) {
        const std::uint32_t first = u32(map + 1);
        // Type 0: bit i of the bytes after the first page, lowest bit first, marks page first + i.
        // E.g. a first page of 100 and a first bitmap byte of 0x05 give pages 100 and 102.
        for (size_t i = 0; i < (size - 5) * 8; ++i)
            if (map[5 + i / 8] & (1u << (i % 8))) {
                if (first + i >= fileLimit)
                    damaged("its map of pages points outside the file");
                pages.push_back(std::uint32_t(first + i));
            }
    } else if (map[0] == 1) {
        // Type 1: the m-th map page covers pages from m * bitsPerPage onward, with its bitmap
        // starting at byte 4. With 4096-byte pages each map page covers 32736 pages, so bit 3 of
        // map page 1 means page 32739. A zero entry is skipped.
        const size_t bitsPerPage = size_t(db_.pageSize() - 4) * 8;
        for (size_t m = 0; m < (size - 1) / 4; ++m) {
            const std::uint32_t mapPage = u32(map + 1 + 4 * m);
            if (mapPage == 0)
                continue;
            db_.readPage(mapPage, mapPage_);
            if (mapPage_[0] != kUsageMapPage)
                damaged("page " + std::to_string(mapPage) + " is no map of pages");
            for (size_t i = 0; i < bitsPerPage; ++i)
                if (mapPage_[4 + i / 8] & (1u << (i % 8))) {
                    const std::uint64_t pg = m * bitsPerPage + i;
                    if (pg >= fileLimit)
                        damaged("its map of pages points outside the file");
                    pages.push_back(std::uint32_t(pg));
                }
        }
    } else {
        damaged("its map of pages is of unknown type " + std::to_string(map[0]));
    }
    return pages;
}

bool JetTable::rowBounds(const std::vector<unsigned char>& page, int row, int& start, int& end) const
{
    // The row count sits at byte 8 in Jet 3 and byte 12 in Jet 4, followed by one 2-byte offset
    // per row.
    const int countAt = db_.isJet3() ? 8 : 12;
    const int rows = int(u16(&page[size_t(countAt)]));
    const int tableEnd = countAt + 2 + 2 * rows;
    if (row < 0 || row >= rows || tableEnd > db_.pageSize())
        return false;
    start = int(u16(&page[size_t(countAt) + 2 + 2 * size_t(row)]) & kOffsetMask);
    // Rows fill the page from its end downward, so row r ends where row r-1 starts and row 0 ends
    // at the page's end. E.g. on a 4096-byte page, offsets 4000 and 3900 give row 0 the bytes 4000
    // to 4096 and row 1 the bytes 3900 to 4000. The flag bits are masked off both offsets.
    end = row == 0 ? db_.pageSize() : int(u16(&page[size_t(countAt) + 2 * size_t(row)]) & kOffsetMask);
    // A row must start at or after the end of the offset table and must not end before it starts.
    return start >= tableEnd && start <= end && end <= db_.pageSize();
}

void JetTable::scan(const std::vector<int>& wanted, const std::function<void(std::vector<CellValue>&)>& visit) const
{
    // The wanted indexes are checked once here, so decodeRow can index columns_ without checking
    // again.
    for (int w : wanted)
        if (w < 0 || w >= int(columns_.size()))
            damaged("no such column");
    const int countAt = db_.isJet3() ? 8 : 12;
    std::vector<unsigned char> page, moved;
    std::vector<CellValue> values(wanted.size());
    // dataPages is computed once per scan. page and moved are buffers reused for every page.
    for (const std::uint32_t pg : dataPages()) {
        db_.readPage(pg, page);
        // The map also names the pages of the table's long values and indexes.
        if (page[0] != kDataPage || u32(&page[4]) != tdefPage_)
            continue;
        const int rows = int(u16(&page[size_t(countAt)]));
        // A page whose offset table would run past the page is damage, not skipped.
        if (countAt + 2 + 2 * rows > db_.pageSize())
            damaged("page " + std::to_string(pg) + " claims more rows than it can hold");
        for (int r = 0; r < rows; ++r) {
            unsigned flags = u16(&page[size_t(countAt) + 2 + 2 * size_t(r)]);
            if (flags & kDeletedRow)
                continue;
            int start = 0, end = 0;
            if (!rowBounds(page, r, start, end))
                damaged("row " + std::to_string(r) + " of page " + std::to_string(pg) + " lies outside its page");
            const std::vector<unsigned char>* at = &page;
            std::uint32_t atPage = pg;
            int hops = 0;
            // Each hop reads the pointer at the start of the current row: its first byte is the
            // target row and the next three bytes the target page. The target's own flags decide
            // whether to hop again, up to kMaxMoves times.
            while (flags & kMovedRow) {
                if (end - start < 4 || ++hops > kMaxMoves)
                    damaged("a moved row on page " + std::to_string(atPage) + " points nowhere");
                const int toRow = (*at)[size_t(start)];
                const std::uint32_t toPage = u32(&(*at)[size_t(start)]) >> 8;
                db_.readPage(toPage, moved);
                // The target must be a data page of this same table holding a row in bounds.
                // Otherwise the pointer is damage.
                if (moved[0] != kDataPage || u32(&moved[4]) != tdefPage_ || !rowBounds(moved, toRow, start, end))
                    damaged("a moved row on page " + std::to_string(atPage) + " points to page "
                            + std::to_string(toPage) + ", which does not hold it");
                flags = u16(&moved[size_t(countAt) + 2 + 2 * size_t(toRow)]);
                at = &moved;
                atPage = toPage;
            }
            // values is reused for every row, so visit must take what it needs before the next row
            // overwrites it.
            decodeRow(at->data() + start, end - start, wanted, values);
            visit(values);
        }
    }
}

void JetTable::decodeRow(const unsigned char* row, int size, const std::vector<int>& wanted,
                         std::vector<CellValue>& out) const
{
    const bool jet3 = db_.isJet3();
    // A row starts with its column count (1 byte in Jet 3, 2 in Jet 4) and ends with the null
    // mask, one bit per column; e.g. 10 columns need a 2-byte mask.
    const int countSize = jet3 ? 1 : 2;
    if (size < countSize)
        damaged("a row is shorter than its header");
    const int rowColumns = jet3 ? row[0] : int(u16(row));
    const int maskSize = (rowColumns + 7) / 8;
    if (size < countSize + maskSize)
        damaged("a row is shorter than its null mask");
    const unsigned char* mask = row + size - maskSize;

    // The offsets of the variable values, stored backwards before the null mask.
    std::vector<int> offsets;
    int varCount = 0;
    int varTableStart = size - maskSize;
    if (varColumns_ > 0) {
        if (jet3) {
            if (size < countSize + maskSize + 1)
                damaged("a row is shorter than its table of offsets");
            // Jet 3 keeps a one-byte count of variable values just before the mask.
            varCount = row[size - maskSize - 1];
            // One byte an offset; a jump table records where offsets pass a multiple of 256.
            int jumps = (size - 1) / 256;
            int colPtr = size - maskSize - jumps - 2;
            if (colPtr - varCount < 0)
                damaged("a row's table of offsets does not fit");
            if ((colPtr - varCount) / 256 < jumps)
                --jumps;
            int used = 0;
            offsets.resize(size_t(varCount) + 1);
            for (int i = 0; i <= varCount; ++i) {
                // Each jump entry names the first offset index past another multiple of 256, so
                // offset i gains 256 for each entry it has reached; e.g. with one entry of 3,
                // offsets 3 and later gain 256.
                while (used < jumps && i == row[size - maskSize - 2 - used])
                    ++used;
                offsets[size_t(i)] = row[colPtr - i] + 256 * used;
            }
            varTableStart = colPtr - varCount;
        } else {
            if (size < countSize + maskSize + 2)
                damaged("a row is shorter than its table of offsets");
            // Jet 4 keeps a 2-byte count of variable values just before the mask, then count + 1
            // two-byte offsets stored backwards; the extra offset marks where the last value ends.
            varCount = int(u16(row + size - maskSize - 2));
            varTableStart = size - maskSize - 2 - 2 * (varCount + 1);
            if (varTableStart < countSize)
                damaged("a row's table of offsets does not fit");
            offsets.resize(size_t(varCount) + 1);
            for (int i = 0; i <= varCount; ++i) {
                const int at = size - maskSize - 4 - 2 * i;
                offsets[size_t(i)] = int(u16(row + at));
            }
        }
        // The offsets must not fall and must stay between the count field and the offset table, so
        // every slice offsets[i] to offsets[i+1] lies inside the row.
        for (int i = 0; i <= varCount; ++i)
            if (offsets[size_t(i)] < countSize || offsets[size_t(i)] > varTableStart
                || (i > 0 && offsets[size_t(i)] < offsets[size_t(i) - 1]))
                damaged("a row's offsets of its values are out of order");
    }
    // Fixed values end where the first variable value starts, or at the offset table when the row
    // has no variable values.
    const int fixedEnd = varCount > 0 ? offsets[0] : varTableStart;

    for (size_t w = 0; w < wanted.size(); ++w) {
        const JetColumn& col = columns_[size_t(wanted[w])];
        CellValue& v = out[w];
        if (col.number >= rowColumns) {
            v = CellValue::null(); // a column added after this row was written
            continue;
        }
        const bool present = (mask[col.number / 8] >> (col.number % 8)) & 1;
        // A boolean is stored only as its mask bit, so it reads as 1 or 0 and never as null once
        // the row has the column.
        if (col.type == MDB_BOOL) {
            v = CellValue::ofInteger(present ? 1 : 0);
            continue;
        }
        if (!present) {
            v = CellValue::null();
            continue;
        }
        if (col.fixed) {
            // fixedOffset counts from just after the row's column count.
            const int at = countSize + col.fixedOffset;
            if (col.size <= 0 || at + col.size > fixedEnd)
                damaged("a fixed value of column " + col.name + " lies outside its row");
            v = decodeFixed(col, row + at);
        } else {
            // A variable column whose index lies beyond this row's count of variable values reads
            // as null.
            if (col.varIndex >= varCount) {
                v = CellValue::null();
                continue;
            }
            const int from = offsets[size_t(col.varIndex)];
            const int to = offsets[size_t(col.varIndex) + 1];
            v = decodeVariable(col, row + from, to - from);
        }
    }
}

CellValue JetTable::decodeFixed(const JetColumn& col, const unsigned char* p) const
{
    switch (col.type) {
    case MDB_BYTE:
        return CellValue::ofInteger(p[0]);
    case MDB_INT:
        // The signed casts sign-extend, so an MDB_INT stored as FF FF becomes -1.
        return CellValue::ofInteger(std::int16_t(u16(p)));
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return CellValue::ofInteger(std::int32_t(u32(p)));
    case MDB_MONEY: {
        // Money is kept as its stored 64-bit integer, unscaled.
        std::int64_t m = 0;
        std::memcpy(&m, p, 8);
        return CellValue::ofInteger(m);
    }
    case MDB_FLOAT: {
        float f = 0;
        std::memcpy(&f, p, 4);
        return CellValue::ofReal(f);
    }
    case MDB_DOUBLE:
    case MDB_DATETIME: {
        double d = 0;
        std::memcpy(&d, p, 8);
        return CellValue::ofReal(d);
    }
    default:
        // Any other fixed type is passed on as its col.size raw bytes.
        return CellValue::ofBlob(std::string(reinterpret_cast<const char*>(p), size_t(col.size)));
    }
}

CellValue JetTable::decodeVariable(const JetColumn& col, const unsigned char* p, int size) const
{
    switch (col.type) {
    case MDB_TEXT:
    case MDB_MEMO: {
        std::string raw;
        // Memo text is first gathered from wherever its long value lives, while plain text uses
        // the row's bytes directly. Jet 3 text is then converted from the file's code page, Jet 4
        // text from UTF-16, where a failed conversion is damage.
        if (col.type == MDB_MEMO) {
            raw = readLongValue(p, size);
            p = reinterpret_cast<const unsigned char*>(raw.data());
            size = int(raw.size());
        }
        if (db_.isJet3())
            return CellValue::ofText(JetText::fromCodePage(p, size_t(size), db_.codePage()));
        std::string text;
        if (!JetText::fromJet4(p, size_t(size), text))
            damaged("a text of column " + col.name + " is no UTF-16");
        return CellValue::ofText(std::move(text));
    }
    case MDB_OLE:
        return CellValue::ofBlob(readLongValue(p, size));
    default:
        // Any other variable type is passed on as its raw bytes.
        return CellValue::ofBlob(std::string(reinterpret_cast<const char*>(p), size_t(size)));
    }
}

const unsigned char* JetTable::longValueRow(std::uint32_t pgRow, int& size) const
{
    // pgRow holds the page in its upper 24 bits and the row in its low 8; e.g. 0x00012A03 means
    // page 0x12A, row 3. The pointer returned points into lvalPage_ and holds until the next
    // long-value row is read.
    const std::uint32_t pg = pgRow >> 8;
    const int row = int(pgRow & 0xFF);
    db_.readPage(pg, lvalPage_);
    int start = 0, end = 0;
    if (lvalPage_[0] != kDataPage || !rowBounds(lvalPage_, row, start, end))
        damaged("a long value points to page " + std::to_string(pg) + ", which does not hold it");
    size = end - start;
    return lvalPage_.data() + start;
}

std::string JetTable::readLongValue(const unsigned char* p, int size) const
{
    // An empty slice is an empty value and needs no header.
    if (size == 0)
        return {};
    if (size < kLongHeader)
        damaged("a long value's header is cut short");
    const std::uint32_t head = u32(p);
    const std::uint32_t length = head & kLongLengthMask;
    // The top two bits choose where the data is: inline after the header, in one row elsewhere,
    // or, when both are clear, in a chain of rows.
    const std::uint32_t where = head & ~kLongLengthMask;
    std::string data;
    if (where == kLongInline) {
        if (std::int64_t(length) > size - kLongHeader)
            damaged("a long value is longer than its row");
        data.assign(reinterpret_cast<const char*>(p + kLongHeader), length);
    } else if (where == kLongOneRow) {
        int rowSize = 0;
        const unsigned char* row = longValueRow(u32(p + 4), rowSize);
        if (std::int64_t(length) > rowSize)
            damaged("a long value is longer than the row that holds it");
        // The data starts at the row's first byte; bytes beyond the length are ignored.
        data.assign(reinterpret_cast<const char*>(row), length);
    } else if (where == 0) {
        // A chain of rows: each begins with the page and row of the next (0 at the end).
        data.reserve(length);
        // Each link's first 4 bytes hold the next pgRow and the rest is data. The loop stops once
        // length bytes are gathered, so extra bytes in the last link are dropped.
        std::uint32_t next = u32(p + 4);
        while (data.size() < length) {
            if (next == 0)
                damaged("a long value's chain of pages ends before its length");
            int rowSize = 0;
            const unsigned char* row = longValueRow(next, rowSize);
            if (rowSize <= 4)
                damaged("a long value's chain holds an empty link");
            next = u32(row);
            // E.g. a length of 5000 with links of 4004 bytes takes 4000 bytes from the first link
            // and 1000 from the second.
            const size_t take = std::min(size_t(rowSize - 4), size_t(length) - data.size());
            data.append(reinterpret_cast<const char*>(row + 4), take);
        }
    } else {
        damaged("a long value's header is of unknown type");
    }
    return data;
}
