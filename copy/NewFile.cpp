#include "copy/NewFile.h"

#include "copy/CopyError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Follows symbolic links from path to the name where they end; after 40 links
// (a loop) the last one is taken as the end, which then exists.
std::string endOfLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st { };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> buffer(PATH_MAX);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || size_t(n) >= buffer.size())
            return path;
        const std::string destination(buffer.data(), size_t(n));
        if (destination.front() == '/') {
            path = destination;
        } else {
            path = folderOf(path);
            path += '/';
            path += destination;
        }
    }
    return path;
}

// The process's umask, which can only be read by setting it.
mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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

// The suffix of the temporary name, before the six letters mkostemp adds.
constexpr char kPartial[] = ".partial-";
constexpr size_t kUniqueLetters = 6;

// Removes the temporary files that earlier writers of target left behind when
// they were stopped (killed, the machine lost power): a writer holds a lock on
// its file while it lives, so a file whose lock can be taken has no writer left.
void removeLeftovers(const std::string& target)
{
    const std::string folder = folderOf(target);
    const auto slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kPartial;
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr)
        return; // making the file then fails with its own message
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

NewFile::NewFile(const std::string& target, Existing existing)
    : name_(target)
    , target_(endOfLinks(target))
    , existing_(existing)
{
    struct stat st { };
    if (existing_ == Existing::Refuse && ::lstat(target_.c_str(), &st) == 0)
        throw CopyError(CopyError::Kind::Target, name_ + " exists already; it is left as it is");
    const std::string folder = folderOf(target_);
    removeLeftovers(target_);
    // The file is locked while this writer lives (see removeLeftovers). Another
    // writer may remove it between its making and its locking; then it is made anew.
    for (;;) {
        std::string name = target_ + kPartial + std::string(kUniqueLetters, 'X');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throw CopyError(CopyError::Kind::Target, folder + ": cannot write there: " + std::strerror(errno));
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
    if (::fchmod(lock_, modeIn(folder, currentUmask())) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str()); // no destructor runs for a constructor that raises
        ::close(lock_);
        fail(std::string("cannot set the new file's modes: ") + std::strerror(error));
    }
}

NewFile::~NewFile()
{
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
    if (lock_ >= 0)
        ::close(lock_);
}

mode_t NewFile::modeIn(const std::string& folder, mode_t umask)
{
    mode_t mode = 0666 & ~umask;
    struct stat st { };
    if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISGID) != 0 && (st.st_mode & S_IWGRP) != 0)
        mode |= S_IRGRP | S_IWGRP;
    return mode;
}

void NewFile::fail(const std::string& what) const
{
    throw CopyError(CopyError::Kind::Target, name_ + ": " + what);
}

void NewFile::commit()
{
    if (existing_ == Existing::Replace) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            fail(std::string("cannot rename the finished file: ") + std::strerror(errno));
        committed_ = true;
        syncFolder(folderOf(target_));
        return;
    }
    // Appears under its name only now, and never in place of a file that came meanwhile.
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
        const int e = errno;
        if (e == EEXIST)
            fail("exists already; it is left as it is");
        if (e != EINVAL && e != ENOSYS)
            fail(std::string("cannot rename the finished file: ") + std::strerror(e));
        // A file system without no-replace renames: a hard link refuses an existing name too.
        if (::link(temporary_.c_str(), target_.c_str()) != 0) {
            const int linkError = errno;
            if (linkError == EEXIST)
                fail("exists already; it is left as it is");
            fail(std::string("cannot rename the finished file: ") + std::strerror(linkError));
        }
        ::unlink(temporary_.c_str());
    }
    committed_ = true;
    syncFolder(folderOf(target_));
}
