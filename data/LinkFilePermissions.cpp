#include "data/LinkFilePermissions.h"

#include "data/engine/EngineError.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// More symbolic links on the way than this count as a loop.
constexpr int kMaxLinks = 40;

QString userName(uid_t uid)
{
    const passwd* entry = getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const group* entry = getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

[[noreturn]] void refuse(const QString& linkFile, const QString& why)
{
    throw EngineError(QStringLiteral("The link file \"%1\" was not used, because %2. Keep the link where only root or "
                                     "you can change it: the file and every folder above it belong to root or to you, "
                                     "and no group or other user may write them (installed, it lies in "
                                     "/etc/kampelorivandra, owned by root).")
                          .arg(linkFile, why));
}

// Who besides root and the user may change what status describes, in words;
// empty when nobody may. A sticky folder that others may write counts as safe
// when allowSticky.
QString othersWhoMayChange(const struct stat& status, bool allowSticky)
{
    if (status.st_uid != 0 && status.st_uid != geteuid())
        return QStringLiteral("belongs to the user %1").arg(userName(status.st_uid));
    const bool sticky = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
    if ((status.st_mode & S_IWOTH) != 0 && !(sticky && allowSticky))
        return QStringLiteral("can be written by every user");
    if ((status.st_mode & S_IWGRP) != 0 && !(sticky && allowSticky))
        return QStringLiteral("can be written by the group %1").arg(groupName(status.st_gid));
    return {};
}

// The status of entry itself (a symbolic link not followed), on the way to linkFile.
struct stat statusOf(const QString& linkFile, const QString& entry)
{
    struct stat status { };
    if (lstat(QFile::encodeName(entry).constData(), &status) != 0) {
        refuse(
            linkFile,
            QStringLiteral("\"%1\" cannot be examined (%2)").arg(entry, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return status;
}

// What the symbolic link at entry, on the way to linkFile, holds: a path as written.
QString linkTarget(const QString& linkFile, const QString& entry)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t size = readlink(QFile::encodeName(entry).constData(), target.data(), size_t(target.size()));
    if (size <= 0 || size >= target.size())
        refuse(linkFile, QStringLiteral("the symbolic link \"%1\" cannot be read").arg(entry));
    return QFile::decodeName(target.left(size));
}

QString parentOf(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

QString childOf(const QString& folder, const QString& name)
{
    return folder == u'/' ? u'/' + name : folder + u'/' + name;
}

} // namespace

void LinkFilePermissions::check(const QString& path)
{
    // The walk from the root folder, one name at a time, following symbolic
    // links as the system does; folder is always a real folder, checked, and
    // so is every folder above it.
    QStringList names = QFileInfo(path).absoluteFilePath().split(u'/', Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    struct stat folderStatus = statusOf(path, folder);
    if (const QString who = othersWhoMayChange(folderStatus, true); !who.isEmpty())
        refuse(path, QStringLiteral("the folder \"/\" %1").arg(who));
    int links = 0;
    while (!names.isEmpty()) {
        const QString name = names.takeFirst();
        if (name == u'.')
            continue;
        if (name == QStringLiteral("..")) {
            folder = parentOf(folder);
            folderStatus = statusOf(path, folder);
            continue;
        }
        const QString entry = childOf(folder, name);
        const struct stat status = statusOf(path, entry);
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMaxLinks)
                refuse(path, QStringLiteral("\"%1\" leads through too many symbolic links").arg(entry));
            const QString target = linkTarget(path, entry);
            names = target.split(u'/', Qt::SkipEmptyParts) + names;
            if (target.startsWith(u'/')) {
                folder = QStringLiteral("/");
                folderStatus = statusOf(path, folder);
            }
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (const QString who = othersWhoMayChange(status, true); !who.isEmpty())
                refuse(path, QStringLiteral("the folder \"%1\" %2").arg(entry, who));
            folder = entry;
            folderStatus = status;
            continue;
        }
        if (!names.isEmpty())
            refuse(path, QStringLiteral("\"%1\" is no folder").arg(entry));
        // The link file itself, and the folder that holds it, which not even a
        // sticky bit makes safe: others could put a file of theirs there.
        if (const QString who = othersWhoMayChange(status, false); !who.isEmpty())
            refuse(path, QStringLiteral("the file \"%1\" %2").arg(entry, who));
        if (const QString who = othersWhoMayChange(folderStatus, false); !who.isEmpty())
            refuse(path, QStringLiteral("the folder \"%1\" %2").arg(folder, who));
        return;
    }
    refuse(path, QStringLiteral("it is a folder"));
}
