#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A record of the program's shape for a generated Jet 4 file. Text is UTF-8; it
// is stored compressed (one byte a character, runs switched by 00 bytes) where
// every character allows it and as plain UTF-16 otherwise (any character whose
// low byte is 00, an emoji among them, makes the whole value plain UTF-16).
struct JetTestRecord {
    enum class Kind {
        Live,        // an ordinary row
        Deleted,     // written, then marked deleted in place
        Moved,       // its slot points to its data on another page
        DeletedMoved // as Moved, and then deleted: slot and data both marked deleted
    };
    std::optional<std::int32_t> id;
    std::optional<std::string> keywords, notes, stamp;
    Kind kind = Kind::Live;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Writes a Jet 4 file (4096-byte pages) that libmdb opens: a catalog with the
// tables added, each with the columns Id (long integer, autonumber or not),
// Steekweoorden (text), Aantek (memo) and Stamp (text). Memo values are kept in the
// row when short, in one row of a long-value page up to a page, and beyond that in
// a chain of long-value pages. The tables' page maps are of the kind that points
// to map pages; the catalog's map is the kind held in place. Records are written
// as they are added, so memory does not grow with the file.
class JetFileWriter {
public:
    // Creates the file at path. Raises std::runtime_error when it cannot.
    explicit JetFileWriter(const std::string& path);
    ~JetFileWriter();

    // Starts the next table. Raises std::runtime_error.
    void beginTable(const std::string& name, bool idIsAutoNumber);

    // Adds one record to the table begun last. Raises std::runtime_error when its
    // row does not fit a page.
    void add(const JetTestRecord& record);

    // Ends the table; its header holds lastAutoNumber and the count of live records.
    void endTable(std::int32_t lastAutoNumber);

    // Writes the catalog, the page maps and the header; the file is complete.
    // Raises std::runtime_error.
    void finish();

    // Where the table added as number index (0 first) lives: its definition page
    // and its data pages (known once the table has ended). Raise nothing.
    std::uint32_t definitionPage(size_t index) const;
    std::vector<std::uint32_t> dataPages(size_t index) const;

    // Encodes text as this writer stores it (exposed for tests of the decoding).
    static std::string encodeText(const std::string& utf8);

private:
    struct Page;
    struct Table;
    std::uint32_t allocatePage();
    void writePage(std::uint32_t number, const std::vector<unsigned char>& bytes);
    std::uint32_t putRow(Page& page, const std::vector<unsigned char>& row, unsigned flags);
    std::string storeMemo(const std::string& bytes);
    std::vector<unsigned char> buildRow(const JetTestRecord& r);
    void flushPage(Page& page);

    std::unique_ptr<std::FILE, FileCloser> file_;
    std::uint32_t nextPage_ = 0;
    std::vector<Table> tables_;
    std::unique_ptr<Page> data_, spill_, lval_;
};
