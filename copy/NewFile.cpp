#include "copy/NewFile.h"

#include "copy/CopyError.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
        path = destination.front() == '/' ? destination : folderOf(path) + "/" + destination;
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

} // namespace

NewFile::NewFile(const std::string& target)
    : name_(target)
    , target_(endOfLinks(target))
{
    struct stat st { };
    if (::lstat(target_.c_str(), &st) == 0)
        throw CopyError(CopyError::Kind::Target, name_ + " exists already; it is left as it is");
    const std::string folder = folderOf(target_);
    std::vector<char> name(target_.begin(), target_.end());
    const char suffix[] = ".partial-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw CopyError(CopyError::Kind::Target, folder + ": cannot write there: " + std::strerror(errno));
    temporary_ = name.data();
    const int changed = ::fchmod(fd, modeIn(folder, currentUmask()));
    const int error = errno;
    ::close(fd);
    if (changed != 0) {
        ::unlink(temporary_.c_str()); // no destructor runs for a constructor that raises
        fail(std::string("cannot set the new file's modes: ") + std::strerror(error));
    }
}

NewFile::~NewFile()
{
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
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
