/*
 * Opens a Jet file through libmdb once FileKind has ruled out non-Jet and encrypted files. It then
 * lists the user tables by scanning the catalog on page 2 with JetTable, the same row walker used
 * for data tables. Each user table's name is kept beside its definition page at the same index,
 * and openTable builds a JetTable from that page. readPage hands JetTable whole pages and treats a
 * short read as damage.
 */
#include "copy/jet/JetDatabase.h"

#include "copy/CopyError.h"
#include "copy/jet/MdbInclude.h"
#include "data/engine/FileKind.h"

#include <cstring>
#include <strings.h>

void JetMdbCloser::operator()(void* mdb) const
{
    mdb_close(static_cast<MdbHandle*>(mdb));
}

namespace {

constexpr std::uint32_t kCatalogPage = 2;
constexpr int kTableObject = 1;
constexpr std::int64_t kSystemFlags = 0x80000002;

} // namespace

JetDatabase::JetDatabase(const std::string& path)
    : path_(path)
{
    const FileKind kind = FileKind::of(path);
    if (!kind.isJet())
        throw CopyError(CopyError::Kind::NotADatabase, path + " is not a Jet database file");
    if (kind.encrypted())
        throw CopyError(CopyError::Kind::Encrypted,
                        path + " is encrypted; remove the encryption in the program that made it, then copy again");
    // The handle goes into mdb_ only after the null check. From then on JetMdbCloser closes it,
    // also when the catalog checks or the scan below throw out of the constructor.
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb)
        throw CopyError(CopyError::Kind::Damaged, path + " is damaged: its first page cannot be read");
    mdb_.reset(mdb);
    jet3_ = mdb->f->jet_version == MDB_VER_JET3;
    pageSize_ = int(mdb->fmt->pg_size);
    codePage_ = mdb->f->code_page;

    // The catalog is a table like any other: its rows are walked with the same care.
    JetTable catalog(*this, kCatalogPage, "MSysObjects");
    const int id = catalog.columnIndex("Id");
    const int name = catalog.columnIndex("Name");
    const int type = catalog.columnIndex("Type");
    const int flags = catalog.columnIndex("Flags");
    if (id < 0 || name < 0 || type < 0 || flags < 0)
        throw CopyError(CopyError::Kind::Damaged, path + " is damaged: its catalog lacks the object columns");
    // A catalog row is skipped unless Id and Type are integers, Name is text and Type equals
    // kTableObject. A null or non-integer Flags counts as 0, and any bit of kSystemFlags set
    // excludes the row.
    catalog.scan({id, name, type, flags}, [this](std::vector<CellValue>& v) {
        if (v[0].kind != CellValue::Kind::Integer || v[1].kind != CellValue::Kind::Text
            || v[2].kind != CellValue::Kind::Integer || v[2].integer != kTableObject)
            return;
        const std::int64_t f = v[3].kind == CellValue::Kind::Integer ? v[3].integer : 0;
        if (f & kSystemFlags)
            return;
        tables_.push_back(v[1].bytes);
        // Only the low 24 bits of Id are kept, as the page of the table's definition.
        tablePages_.push_back(std::uint32_t(v[0].integer) & 0x00FFFFFFu);
    });
}

std::unique_ptr<JetTable> JetDatabase::openTable(const std::string& name) const
{
    for (size_t i = 0; i < tables_.size(); ++i)
        if (tables_[i] == name)
            return openAt(tablePages_[i], tables_[i]);
    // An exact match wins over a case-insensitive one: with tables Foo and FOO listed in that
    // order, a request for FOO opens FOO, while a request for foo opens Foo.
    for (size_t i = 0; i < tables_.size(); ++i)
        if (strcasecmp(tables_[i].c_str(), name.c_str()) == 0)
            return openAt(tablePages_[i], tables_[i]);
    return nullptr;
}

std::unique_ptr<JetTable> JetDatabase::openAt(std::uint32_t tdefPage, const std::string& name) const
{
    return std::make_unique<JetTable>(*this, tdefPage, name);
}

void JetDatabase::readPage(std::uint32_t pg, std::vector<unsigned char>& out) const
{
    auto* mdb = static_cast<MdbHandle*>(mdb_.get());
    // Any count other than a full pageSize_ bytes is treated as damage, so callers may index
    // anywhere inside the page they get.
    if (mdb_read_pg(mdb, pg) != pageSize_)
        throw CopyError(CopyError::Kind::Damaged,
                        path_ + " is damaged: page " + std::to_string(pg) + " lies beyond the end of the file");
    out.assign(mdb->pg_buf, mdb->pg_buf + pageSize_);
}
