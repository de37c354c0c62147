#pragma once

#include "copy/jet/JetTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct JetMdbCloser {
    void operator()(void* mdb) const;
};

// An open Jet file (Jet 3, Jet 4 or .accdb): libmdb opens it and reads pages and
// table definitions; the catalog's rows are walked by JetTable like any table's.
class JetDatabase {
public:
    // Opens path read-only. Raises CopyError: NotADatabase when libmdb does not take
    // it, Encrypted when its pages are encrypted, Damaged when the catalog is unreadable.
    explicit JetDatabase(const std::string& path);

    // The names of the user tables (not the system tables), in catalog order. Raises nothing.
    const std::vector<std::string>& tableNames() const { return tables_; }

    // Opens the table of that name (exact, or else in any letter case); nullptr when
    // there is none. Raises CopyError when its definition is unreadable.
    std::unique_ptr<JetTable> openTable(const std::string& name) const;

    // Reads page pg into out (pageSize() bytes). Raises CopyError (Damaged) for a page
    // outside the file.
    void readPage(std::uint32_t pg, std::vector<unsigned char>& out) const;

    // Facts of the format; raise nothing.
    bool isJet3() const { return jet3_; }
    int pageSize() const { return pageSize_; }
    int codePage() const { return codePage_; }
    const std::string& path() const { return path_; }
    void* handle() const { return mdb_.get(); } // the MdbHandle*

private:
    std::unique_ptr<JetTable> openAt(std::uint32_t tdefPage, const std::string& name) const;

    std::string path_;
    std::unique_ptr<void, JetMdbCloser> mdb_;
    bool jet3_ = false;
    int pageSize_ = 4096;
    int codePage_ = 1252;
    std::vector<std::string> tables_;
    std::vector<std::uint32_t> tablePages_;
};
