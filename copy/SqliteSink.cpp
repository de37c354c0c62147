#include "copy/SqliteSink.h"

#include "copy/CopyError.h"
#include "copy/Schema.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Makes a directory entry durable; failures only cost durability, not correctness.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

// The suffix of the name a copy writes under, before the six letters mkstemp adds.
constexpr char kPartial[] = ".partial-";
constexpr size_t kUniqueLetters = 6;

// Removes the files that earlier copies to target wrote and left behind when
// they were stopped (killed, the machine lost power): a copy holds a lock on
// its file while it lives, so a file whose lock can be taken has no writer left.
void removeLeftovers(const std::string& target)
{
    const std::string folder = folderOf(target);
    const auto slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kPartial;
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr)
        return; // the copy then fails with its own message when it makes its file
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kUniqueLetters || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string path = folder;
        path += '/';
        path += name;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st { };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(entries);
}

} // namespace

SqliteSink::SqliteSink(const std::string& target)
    : target_(target)
{
    struct stat st { };
    if (::lstat(target.c_str(), &st) == 0)
        throw CopyError(CopyError::Kind::Target, target + " exists already; it is left as it is");
    removeLeftovers(target);
    // The file is locked while this copy lives (see removeLeftovers). Another
    // copy may remove it between its making and its locking; then it is made anew.
    for (;;) {
        std::string name = target + kPartial + std::string(kUniqueLetters, 'X');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throw CopyError(CopyError::Kind::Target,
                            folderOf(target) + ": cannot write there: " + std::strerror(errno));
        struct stat mine { };
        struct stat named { };
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &mine) == 0 && ::stat(name.c_str(), &named) == 0
            && mine.st_ino == named.st_ino && mine.st_dev == named.st_dev) {
            lock_ = fd;
            temporary_ = name;
            break;
        }
        ::close(fd);
    }

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(temporary_.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK)
        fail(raw ? sqlite3_errmsg(raw) : "cannot open");
    // No rollback journal: a failed copy throws the whole file away instead.
    exec("PRAGMA journal_mode = OFF");
    exec("PRAGMA synchronous = FULL");
    exec("BEGIN");
    exec(kKampelorivandraSchema);
}

SqliteSink::~SqliteSink()
{
    if (!committed_) {
        insert_.reset();
        db_.reset();
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
    }
    if (lock_ >= 0)
        ::close(lock_);
}

void SqliteSink::fail(const std::string& what) const
{
    throw CopyError(CopyError::Kind::Target, target_ + ": " + what);
}

void SqliteSink::exec(const char* sql) const
{
    char* err = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string m = err ? err : sqlite3_errmsg(db_.get());
        sqlite3_free(err);
        fail(m);
    }
}

void SqliteSink::beginTable(const std::string& table)
{
    table_ = table;
    const std::string sql = "INSERT INTO \"" + table + "\" (Id, Steekweoorden, Aantek, Stamp) VALUES (?1, ?2, ?3, ?4)";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    insert_.reset(raw);
}

void SqliteSink::bindAll(sqlite3_stmt* stmt, const CopyRecord& record) const
{
    for (int c = 0; c < 4; ++c) {
        const CellValue& v = record[size_t(c)];
        int rc = SQLITE_OK;
        switch (v.kind) {
        case CellValue::Kind::Null:
            rc = sqlite3_bind_null(stmt, c + 1);
            break;
        case CellValue::Kind::Integer:
            rc = sqlite3_bind_int64(stmt, c + 1, v.integer);
            break;
        case CellValue::Kind::Real:
            rc = sqlite3_bind_double(stmt, c + 1, v.real);
            break;
        case CellValue::Kind::Text:
            rc = sqlite3_bind_text64(stmt, c + 1, v.bytes.data(), v.bytes.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        case CellValue::Kind::Blob:
            rc = sqlite3_bind_blob64(stmt, c + 1, v.bytes.data(), v.bytes.size(), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK)
            fail(table_ + ": " + sqlite3_errmsg(db_.get()));
    }
}

void SqliteSink::write(const CopyRecord& record)
{
    if (table_ == "Kampelorivandra_tab1" && record[0].kind != CellValue::Kind::Integer)
        fail(table_ + ": a record without a whole-number Id cannot keep its Id");
    bindAll(insert_.get(), record);
    const int rc = sqlite3_step(insert_.get());
    sqlite3_reset(insert_.get());
    sqlite3_clear_bindings(insert_.get());
    if (rc != SQLITE_DONE)
        fail(table_ + ": " + sqlite3_errmsg(db_.get()));
}

std::int64_t SqliteSink::endTable(std::int64_t lastId)
{
    insert_.reset();
    // Only the main table has an autonumber: its sequence continues after lastId.
    if (table_ == "Kampelorivandra_tab1" && lastId > 0) {
        sqlite3_stmt* raw = nullptr;
        const char* sql = "INSERT OR REPLACE INTO sqlite_sequence (rowid, name, seq) VALUES ("
                          "(SELECT rowid FROM sqlite_sequence WHERE name = ?1), ?1, "
                          "MAX(?2, COALESCE((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0)))";
        if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db_.get()));
        SqliteStatement stmt(raw);
        if (sqlite3_bind_text(raw, 1, table_.data(), int(table_.size()), SQLITE_TRANSIENT) != SQLITE_OK
            || sqlite3_bind_int64(raw, 2, lastId) != SQLITE_OK || sqlite3_step(raw) != SQLITE_DONE)
            fail(sqlite3_errmsg(db_.get()));
    }
    const std::string sql = "SELECT COUNT(*) FROM \"" + table_ + "\"";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db_.get()));
    SqliteStatement stmt(raw);
    if (sqlite3_step(raw) != SQLITE_ROW)
        fail(sqlite3_errmsg(db_.get()));
    return sqlite3_column_int64(raw, 0);
}

void SqliteSink::commit()
{
    exec("COMMIT");
    if (sqlite3_close_v2(db_.release()) != SQLITE_OK)
        fail("cannot close the new file");
    // Appears under its name only now, and never in place of a file that came meanwhile.
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
        const int e = errno;
        if (e == EEXIST)
            fail("exists already; it is left as it is");
        if (e != EINVAL && e != ENOSYS)
            fail(std::string("cannot rename the finished copy: ") + std::strerror(e));
        // A file system without no-replace renames: a hard link refuses an existing name too.
        if (::link(temporary_.c_str(), target_.c_str()) != 0)
            fail(std::string("cannot rename the finished copy: ") + std::strerror(errno));
        ::unlink(temporary_.c_str());
    }
    committed_ = true;
    syncFolder(folderOf(target_));
}
