/*
 * Writes a small Jet 4 database page by page, so the tests can feed the copy known content and
 * damage it at known offsets. beginTable reserves a definition page. add packs each record into a
 * row and places it on the open data, spill or long-value page. endTable flushes those pages into
 * the current table's list. Calls must run beginTable, add and endTable for each table, then
 * finish, which writes the map pages, the map holder, the catalog and the header. Pages 0 to 4
 * have fixed roles; the rest are numbered from 5 in allocation order.
 */
#include "tests/copy/jet/JetFileWriter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kPageSize = 4096;
constexpr int kRowTable = 14;       // the first row offset on a data page
constexpr int kMaxRowsOnPage = 255; // a row is addressed by one byte
// Fixed pages: 2 holds the catalog's definition, 3 its rows, and 4 the map rows. Allocation starts
// at 5.
constexpr std::uint32_t kCatalogTdef = 2;
constexpr std::uint32_t kCatalogData = 3;
constexpr std::uint32_t kMapHolder = 4;
constexpr std::uint32_t kFirstFree = 5;
constexpr int kInlineMemo = 64;   // memo bytes kept in the row itself
constexpr int kChainPiece = 4000; // memo bytes in one link of a chain
// Each map page has 4 header bytes, so one page covers (4096 − 4) × 8 = 32736 pages.
constexpr int kMapBits = (kPageSize - 4) * 8;

// Flags are OR'd into a 16-bit row offset. Offsets stay below 4096, under both bits, so a moved
// row at 4000 reads 0x4FA0.
constexpr unsigned kDeleted = 0x8000;
constexpr unsigned kMoved = 0x4000;

// Little-endian: put16(b, at, 0x1234) writes 34, then 12. put32 and the append forms use the same
// order.
void put16(std::vector<unsigned char>& b, size_t at, unsigned v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
void put32(std::vector<unsigned char>& b, size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = (v >> (8 * i)) & 0xFF;
}
void append16(std::vector<unsigned char>& b, unsigned v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void append32(std::vector<unsigned char>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((v >> (8 * i)) & 0xFF);
}

// UTF-8 to UTF-16 code units (the generator's own input is valid UTF-8).
std::u16string utf16(const std::string& s)
{
    std::u16string out;
    // The lead byte sets the sequence length and its payload bits; each continuation byte adds six
    // bits, stopping at the end of the string. Code points from 0x10000 up split into a surrogate
    // pair: U+1F600 becomes 0xF600, then D83D and DE00.
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        char32_t cp = 0;
        int n = 0;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        i += size_t(n);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

// Each unit as two little-endian bytes, with no length or terminator; tableDefinition adds the
// length.
std::vector<unsigned char> utf16Name(const std::string& name)
{
    std::vector<unsigned char> b;
    for (char16_t u : utf16(name))
        append16(b, u);
    return b;
}

// One column as tableDefinition writes it. Bit 0 of flags marks a fixed column, stored at
// fixedOffset in the row's fixed part with size bytes. Columns without that bit are variable and
// are found by varIndex.
struct Column {
    const char* name;
    int type;
    int number;
    int varIndex;
    int fixedOffset;
    int size;
    unsigned flags;
};

// A table definition page with the given columns and no indexes.
std::vector<unsigned char> tableDefinition(const std::vector<Column>& columns, std::uint32_t rows,
                                           std::uint32_t lastAuto, bool system, std::uint32_t usageMap,
                                           std::uint32_t freeMap)
{
    // Header fields sit at fixed offsets: the row count at 16, the auto-number counter at 20,
    // column counts at 41, 43 and 45, and the usage-map and free-map row pointers at 55 and 59.
    // Column entries of 25 bytes start at 63, followed by the length-prefixed names.
    std::vector<unsigned char> p(kPageSize, 0);
    p[0] = 0x02;
    p[1] = 0x01;
    p[2] = 'V';
    p[3] = 'C';
    put32(p, 16, rows);
    put32(p, 20, lastAuto);
    p[40] = system ? 0x53 : 0x4E;
    int varCount = 0;
    for (const Column& c : columns)
        varCount += (c.flags & 1) ? 0 : 1;
    put16(p, 41, unsigned(columns.size()));
    put16(p, 43, unsigned(varCount));
    put16(p, 45, unsigned(columns.size()));
    put32(p, 47, 0);
    put32(p, 51, 0);
    put32(p, 55, usageMap);
    put32(p, 59, freeMap);
    size_t at = 63;
    for (const Column& c : columns) {
        p[at] = std::uint8_t(c.type);
        put16(p, at + 5, unsigned(c.number));
        put16(p, at + 7, unsigned(c.varIndex));
        put16(p, at + 9, unsigned(c.number));
        p[at + 15] = std::uint8_t(c.flags);
        put16(p, at + 21, unsigned(c.fixedOffset));
        put16(p, at + 23, unsigned(c.size));
        at += 25;
    }
    for (const Column& c : columns) {
        const auto n = utf16Name(c.name);
        put16(p, at, unsigned(n.size()));
        std::memcpy(&p[at + 2], n.data(), n.size());
        at += 2 + n.size();
    }
    // Byte 8 holds the length counted from byte 8. For the four program columns, the entries end
    // at 163 and the names take 6 + 28 + 14 + 12 bytes, so at is 223 and 215 is stored.
    put32(p, 8, std::uint32_t(at - 8));
    return p;
}

// A Jet 4 row: column count, fixed part, variable values, their offsets backwards,
// the count of variable columns, the null mask.
std::vector<unsigned char> packRow(int columns, const std::vector<unsigned char>& fixed,
                                   const std::vector<std::optional<std::string>>& variable,
                                   const std::vector<bool>& present)
{
    std::vector<unsigned char> row;
    append16(row, unsigned(columns));
    row.insert(row.end(), fixed.begin(), fixed.end());
    // One offset per variable value, plus the end, written back last first; a null value spans
    // zero bytes. With 6 bytes before them and the values "abc", null, "de", the offsets 6, 9, 9,
    // 11 are stored as 11, 9, 9, 6.
    std::vector<unsigned> offsets;
    for (const auto& v : variable) {
        offsets.push_back(unsigned(row.size()));
        if (v)
            row.insert(row.end(), v->begin(), v->end());
    }
    offsets.push_back(unsigned(row.size()));
    for (size_t i = offsets.size(); i-- > 0;)
        append16(row, offsets[i]);
    append16(row, unsigned(variable.size()));
    // One bit per column, set when the value is present: {true, true, false, true} gives 0x0B.
    std::vector<unsigned char> mask(size_t(columns + 7) / 8, 0);
    for (int c = 0; c < columns; ++c)
        if (present[size_t(c)])
            mask[size_t(c) / 8] |= std::uint8_t(1u << (c % 8));
    row.insert(row.end(), mask.begin(), mask.end());
    return row;
}

} // namespace

// number 0 means no page is open, since page 0 is the header and is never allocated. Rows fill
// downward from the end while the offset table grows upward from byte 14, so free space is low −
// (14 + 2 × rows).
struct JetFileWriter::Page {
    std::uint32_t number = 0; // 0: not started
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kPageSize, 0);
    int rows = 0;
    int low = kPageSize;
    // Long-value pages carry "LVAL" instead of the owning definition and stay out of the table's
    // page list.
    bool longValues = false;
};

// Per-table state gathered as records arrive. The definition page itself is written only in
// finish.
struct JetFileWriter::Table {
    std::string name;
    bool autoNumber = true;
    std::uint32_t tdef = 0;
    // Counts live and moved records; written as the definition's row count.
    std::uint32_t live = 0;
    std::int32_t lastAuto = 0;
    // Flushed data and spill pages in flush order, used for the usage map and returned by
    // dataPages.
    std::vector<std::uint32_t> pages;
};

// Opens the file for writing and truncates it. data_ takes the records, spill_ the data of moved
// ones, and lval_ the memo bytes; each is an open page of its own.
JetFileWriter::JetFileWriter(const std::string& path)
    : file_(std::fopen(path.c_str(), "wb+"))
    , nextPage_(kFirstFree)
    , data_(std::make_unique<Page>())
    , spill_(std::make_unique<Page>())
    , lval_(std::make_unique<Page>())
{
    if (!file_)
        throw std::runtime_error("cannot create " + path);
    lval_->longValues = true;
}

JetFileWriter::~JetFileWriter() = default;

// Hands out page numbers in order. A page exists in the file only once writePage puts it there.
std::uint32_t JetFileWriter::allocatePage()
{
    return nextPage_++;
}

// Each page lands at number × 4096, so pages can be written in any order. A failed seek or a short
// write throws.
void JetFileWriter::writePage(std::uint32_t number, const std::vector<unsigned char>& bytes)
{
    if (std::fseek(file_.get(), long(number) * kPageSize, SEEK_SET) != 0
        || std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size())
        throw std::runtime_error("cannot write page " + std::to_string(number));
}

// A page not yet started is skipped. Non-LVAL pages join tables_.back(), so every page must be
// flushed before the next beginTable; endTable takes care of that.
void JetFileWriter::flushPage(Page& page)
{
    if (page.number == 0)
        return;
    // Stores at byte 2 the gap between the offset table and the lowest row.
    put16(page.bytes, 2, unsigned(page.low - (kRowTable + 2 * page.rows)));
    writePage(page.number, page.bytes);
    // The map names the table's data pages; long-value pages are reached by pointers.
    if (!page.longValues)
        tables_.back().pages.push_back(page.number);
    page.number = 0;
}

std::uint32_t JetFileWriter::putRow(Page& page, const std::vector<unsigned char>& row, unsigned flags)
{
    // A row needs its own bytes plus a 2-byte offset entry. One too big even for an empty page
    // throws.
    const int need = int(row.size()) + 2;
    if (need + kRowTable > kPageSize)
        throw std::runtime_error("a row of " + std::to_string(row.size()) + " bytes does not fit a page");
    // A full page, by space or by the 255-row limit of a one-byte slot, is flushed and a fresh one
    // is opened.
    if (page.number != 0 && (page.low - (kRowTable + 2 * page.rows) < need || page.rows >= kMaxRowsOnPage))
        flushPage(page);
    if (page.number == 0) {
        page.number = allocatePage();
        std::fill(page.bytes.begin(), page.bytes.end(), 0);
        page.bytes[0] = 0x01;
        page.bytes[1] = 0x01;
        // A new page names its owner: LVAL pages carry the text "LVAL", others the current table's
        // definition page.
        if (page.longValues)
            std::memcpy(&page.bytes[4], "LVAL", 4);
        else
            put32(page.bytes, 4, tables_.back().tdef);
        page.rows = 0;
        page.low = kPageSize;
    }
    page.low -= int(row.size());
    std::memcpy(&page.bytes[size_t(page.low)], row.data(), row.size());
    put16(page.bytes, size_t(kRowTable) + 2 * size_t(page.rows), unsigned(page.low) | flags);
    ++page.rows;
    put16(page.bytes, 12, unsigned(page.rows));
    // Returns page << 8 | slot, so the third row on page 7 gives 0x702.
    return page.number << 8 | std::uint32_t(page.rows - 1);
}

std::uint32_t JetFileWriter::definitionPage(size_t index) const
{
    return tables_.at(index).tdef;
}

// The pages of table index in flush order. at() throws on a bad index.
std::vector<std::uint32_t> JetFileWriter::dataPages(size_t index) const
{
    return tables_.at(index).pages;
}

std::string JetFileWriter::encodeText(const std::string& utf8)
{
    // The compressed form needs at least one unit and no unit with a zero low byte. Empty text
    // comes back empty.
    const std::u16string units = utf16(utf8);
    bool compressible = true;
    for (char16_t u : units)
        if ((u & 0xFF) == 0) // a 00 byte would read as a switch of runs
            compressible = false;
    std::string out;
    // After FF FE, a 00 byte switches between one-byte and two-byte units. "aé" gives FF FE 61 E9,
    // and "a漢" gives FF FE 61 00 22 6F.
    if (compressible && !units.empty()) {
        out += '\xFF';
        out += '\xFE';
        bool oneByte = true;
        for (char16_t u : units) {
            const bool small = u <= 0xFF;
            if (small != oneByte) {
                out += '\0';
                oneByte = small;
            }
            out += char(u & 0xFF);
            if (!small)
                out += char(u >> 8);
        }
        return out;
    }
    // Otherwise the text is stored as plain UTF-16, low byte first.
    for (char16_t u : units) {
        out += char(u & 0xFF);
        out += char(u >> 8);
    }
    return out;
}

std::string JetFileWriter::storeMemo(const std::string& bytes)
{
    // The field is 12 bytes: a length word, a row pointer and zero. Top bits of the length tell
    // the forms apart: 0x80000000 for bytes kept in the row, 0x40000000 for a single LVAL row, and
    // none for a chain.
    std::vector<unsigned char> field;
    const std::uint32_t length = std::uint32_t(bytes.size());
    if (bytes.size() <= size_t(kInlineMemo)) {
        append32(field, length | 0x80000000u);
        append32(field, 0);
        append32(field, 0);
        field.insert(field.end(), bytes.begin(), bytes.end());
    } else if (bytes.size() <= size_t(kChainPiece)) {
        const std::uint32_t at = putRow(*lval_, std::vector<unsigned char>(bytes.begin(), bytes.end()), 0);
        append32(field, length | 0x40000000u);
        append32(field, at);
        append32(field, 0);
    } else {
        // The links are written last first, so that each knows where the next is.
        std::uint32_t next = 0;
        // A 6008-byte memo makes 2 pieces. The 2008-byte tail is written first with next 0, then
        // the 4000-byte head pointing to it, and the field points to the head.
        const size_t pieces = (bytes.size() + kChainPiece - 1) / kChainPiece;
        for (size_t i = pieces; i-- > 0;) {
            // A link: where the next one is, then its piece of the memo. Sized
            // once and filled in place.
            const size_t from = i * kChainPiece;
            const size_t n = std::min(size_t(kChainPiece), bytes.size() - from);
            std::vector<unsigned char> row(4 + n);
            put32(row, 0, next);
            std::copy_n(bytes.begin() + long(from), n, row.begin() + 4);
            next = putRow(*lval_, row, 0);
        }
        append32(field, length);
        append32(field, next);
        append32(field, 0);
    }
    return std::string(field.begin(), field.end());
}

std::vector<unsigned char> JetFileWriter::buildRow(const JetTestRecord& r)
{
    std::vector<unsigned char> fixed;
    // An absent Id writes 0 with its null bit clear. A negative Id keeps its two's complement
    // bits, so -3 becomes FFFFFFFD.
    append32(fixed, std::uint32_t(r.id.value_or(0)));
    std::vector<std::optional<std::string>> variable;
    // The order matches the variable indexes 0, 1 and 2 of the columns in finish. Only the notes
    // go through storeMemo.
    variable.push_back(r.keywords ? std::optional<std::string>(encodeText(*r.keywords)) : std::nullopt);
    variable.push_back(r.notes ? std::optional<std::string>(storeMemo(encodeText(*r.notes))) : std::nullopt);
    variable.push_back(r.stamp ? std::optional<std::string>(encodeText(*r.stamp)) : std::nullopt);
    return packRow(4, fixed, variable,
                   {r.id.has_value(), r.keywords.has_value(), r.notes.has_value(), r.stamp.has_value()});
}

void JetFileWriter::beginTable(const std::string& name, bool idIsAutoNumber)
{
    Table t;
    t.name = name;
    t.autoNumber = idIsAutoNumber;
    // The definition page is reserved now, ahead of the table's data pages, but written only in
    // finish.
    t.tdef = allocatePage();
    tables_.push_back(std::move(t));
}

void JetFileWriter::add(const JetTestRecord& r)
{
    const std::vector<unsigned char> row = buildRow(r);
    // A deleted row keeps its bytes but carries both flags. A moved record's data goes to the
    // spill page, flagged deleted there. The data page gets a 4-byte pointer row flagged moved, or
    // moved and deleted.
    switch (r.kind) {
    case JetTestRecord::Kind::Live:
        putRow(*data_, row, 0);
        break;
    case JetTestRecord::Kind::Deleted:
        putRow(*data_, row, kDeleted | kMoved);
        break;
    case JetTestRecord::Kind::Moved:
    case JetTestRecord::Kind::DeletedMoved: {
        // The data lives on another page, marked deleted there; the slot points to it.
        const std::uint32_t at = putRow(*spill_, row, kDeleted);
        std::vector<unsigned char> pointer;
        append32(pointer, at);
        putRow(*data_, pointer, r.kind == JetTestRecord::Kind::Moved ? kMoved : kDeleted | kMoved);
        break;
    }
    }
    // Only live and moved records count toward the definition's row count, which gives 7 of the 9
    // main records.
    if (r.kind == JetTestRecord::Kind::Live || r.kind == JetTestRecord::Kind::Moved)
        ++tables_.back().live;
}

void JetFileWriter::endTable(std::int32_t lastAutoNumber)
{
    // All three open pages are flushed while tables_.back() is still this table, so its pages join
    // its own list.
    flushPage(*data_);
    flushPage(*spill_);
    flushPage(*lval_);
    tables_.back().lastAuto = lastAutoNumber;
}

void JetFileWriter::finish()
{
    // The map holder: one row a page map (two a table: used pages, free pages).
    Page holder;
    // The holder is page 4. Each row the lambda places returns 4 << 8 | slot as its pointer.
    holder.number = kMapHolder;
    holder.bytes[0] = 0x01;
    holder.bytes[1] = 0x01;
    std::vector<std::uint32_t> mapRows;
    const auto addHolderRow = [&](const std::vector<unsigned char>& row) {
        holder.low -= int(row.size());
        std::memcpy(&holder.bytes[size_t(holder.low)], row.data(), row.size());
        put16(holder.bytes, size_t(kRowTable) + 2 * size_t(holder.rows), unsigned(holder.low));
        ++holder.rows;
        put16(holder.bytes, 12, unsigned(holder.rows));
        return kMapHolder << 8 | std::uint32_t(holder.rows - 1);
    };
    // An empty map held in place, for the free pages of every table.
    const std::uint32_t emptyMap = addHolderRow({0, 0, 0, 0, 0, 0});

    // The catalog: its map is held in place and names its one data page.
    std::vector<unsigned char> catalogMap = {0};
    // A row starting with 0 holds the map itself: page 3, then a bitmap byte with bit 0 set, for
    // the one data page.
    append32(catalogMap, kCatalogData);
    catalogMap.push_back(1);
    const std::uint32_t catalogMapRow = addHolderRow(catalogMap);

    for (Table& t : tables_) {
        // The map points to map pages, each a bitmap over kMapBits pages.
        std::uint32_t highest = 0;
        for (std::uint32_t p : t.pages)
            highest = std::max(highest, p);
        // One map page covers each 32736 pages up to the highest. With highest page 40 there is
        // one map page, and page 9 sets bit 1 of byte 5.
        const std::uint32_t mapPages = highest / kMapBits + 1;
        std::vector<std::vector<unsigned char>> maps(mapPages, std::vector<unsigned char>(kPageSize, 0));
        for (std::uint32_t p : t.pages)
            maps[p / kMapBits][4 + (p % kMapBits) / 8] |= std::uint8_t(1u << (p % 8));
        // A row starting with 1 lists the map pages by number instead.
        std::vector<unsigned char> row = {1};
        for (auto& m : maps) {
            m[0] = 0x05;
            m[1] = 0x01;
            // Map pages get their numbers here, after every page that add and endTable allocated.
            const std::uint32_t number = allocatePage();
            writePage(number, m);
            append32(row, number);
        }
        const std::uint32_t mapRow = addHolderRow(row);
        // Id is the one fixed column (bit 0 of its flags), 4 bytes at offset 0, and its flags
        // depend on the auto-number choice. The other three are variable, in buildRow's order.
        const std::vector<Column> columns = {
            {"Id", 0x04, 0, 0, 0, 4, t.autoNumber ? 0x05u : 0x03u},
            {"Steekweoorden", 0x0A, 1, 0, 0, 510, 0x02},
            {"Aantek", 0x0C, 2, 1, 0, 0, 0x02},
            {"Stamp", 0x0A, 3, 2, 0, 100, 0x02},
        };
        // The definition gets the live count, the counter from endTable, this table's map row and
        // the shared empty free map.
        writePage(t.tdef, tableDefinition(columns, t.live, std::uint32_t(t.lastAuto), false, mapRow, emptyMap));
    }
    // The holder is written once all map rows are in it.
    writePage(kMapHolder, holder.bytes);

    // The catalog's own definition and its rows, one a table.
    const std::vector<Column> catalogColumns = {
        {"Id", 0x04, 0, 0, 0, 4, 0x01},     {"Type", 0x03, 1, 0, 4, 2, 0x01},   {"Flags", 0x04, 2, 0, 6, 4, 0x01},
        {"Name", 0x0A, 3, 0, 0, 510, 0x02}, {"LvProp", 0x0B, 4, 1, 0, 0, 0x02},
    };
    writePage(kCatalogTdef,
              tableDefinition(catalogColumns, std::uint32_t(tables_.size()), 0, true, catalogMapRow, emptyMap));
    Page catalog;
    catalog.number = kCatalogData;
    catalog.bytes[0] = 0x01;
    catalog.bytes[1] = 0x01;
    put32(catalog.bytes, 4, kCatalogTdef);
    for (const Table& t : tables_) {
        std::vector<unsigned char> fixed;
        append32(fixed, t.tdef);
        append16(fixed, 1);
        append32(fixed, 0);
        const std::string name = encodeText(t.name);
        // Each catalog row holds the table's definition page as Id, type 1, flags 0 and the
        // encoded name. LvProp stays NULL with its mask bit clear.
        const auto row = packRow(5, fixed, {name, std::nullopt}, {true, true, true, true, false});
        catalog.low -= int(row.size());
        std::memcpy(&catalog.bytes[size_t(catalog.low)], row.data(), row.size());
        put16(catalog.bytes, size_t(kRowTable) + 2 * size_t(catalog.rows), unsigned(catalog.low));
        ++catalog.rows;
        put16(catalog.bytes, 12, unsigned(catalog.rows));
    }
    // Free space is computed the same way flushPage does it.
    put16(catalog.bytes, 2, unsigned(catalog.low - (kRowTable + 2 * catalog.rows)));
    writePage(kCatalogData, catalog.bytes);

    // The header: the format's signature, version 4, no page encryption.
    std::vector<unsigned char> header(kPageSize, 0);
    header[1] = 0x01;
    std::memcpy(&header[4], "Standard Jet DB", 16);
    put32(header, 0x14, 1);
    // Byte 0x3E holds the value that the EncryptedFlag case flips.
    put32(header, 0x3E, 0x4EBC8AFBu);
    writePage(0, header);
    // Page 1 is written as zeros.
    writePage(1, std::vector<unsigned char>(kPageSize, 0));
    // The flush makes every byte reach the file before the tests patch it or the tool reads it
    // through other handles.
    if (std::fflush(file_.get()) != 0)
        throw std::runtime_error("cannot write the file");
}
