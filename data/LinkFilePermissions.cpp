#include "data/LinkFilePermissions.h"

#include "data/engine/EngineError.h"
#include "data/postgres/PostgresConnectionString.h"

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

// What is checked: the link file, or the root certificate beside it.
struct Subject {
    QString path;
    // The link file whose root certificate path is; empty for the link file itself.
    QString linkFile;
};

// The error for subject, which others than root and the user may change (why).
[[noreturn]] void refuse(const Subject& subject, const QString& why)
{
    if (!subject.linkFile.isEmpty()) {
        throw EngineError(QStringLiteral("The root certificate \"%1\" of the link file \"%2\", against which the "
                                         "program checks the server's certificate, was not used, because %3, so "
                                         "nothing was sent. Keep it where "
                                         "only root or you can change it, as the link file: the file and every "
                                         "folder above it belong to root or to you, and no group or other user may "
                                         "write them (installed, it lies in /etc/kampelorivandra, owned by root).")
                              .arg(subject.path, subject.linkFile, why));
    }
    throw EngineError(QStringLiteral("The link file \"%1\" was not used, because %2. Keep the link where only root or "
                                     "you can change it: the file and every folder above it belong to root or to you, "
                                     "and no group or other user may write them (installed, it lies in "
                                     "/etc/kampelorivandra, owned by root).")
                          .arg(subject.path, why));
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

// The status of entry itself (a symbolic link not followed), on the way to subject.
struct stat statusOf(const Subject& subject, const QString& entry)
{
    struct stat status { };
    if (lstat(QFile::encodeName(entry).constData(), &status) != 0) {
        refuse(
            subject,
            QStringLiteral("\"%1\" cannot be examined (%2)").arg(entry, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return status;
}

// What the symbolic link at entry, on the way to subject, holds: a path as written.
QString linkTarget(const Subject& subject, const QString& entry)
{
    QByteArray target(PATH_MAX, '\0');
    const ssize_t size = readlink(QFile::encodeName(entry).constData(), target.data(), size_t(target.size()));
    if (size <= 0 || size >= target.size())
        refuse(subject, QStringLiteral("the symbolic link \"%1\" cannot be read").arg(entry));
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

// Refuses subject unless only root and the user may change it.
void checkTrusted(const Subject& subject)
{
    const QString& path = subject.path;
    // The walk from the root folder, one name at a time, following symbolic
    // links as the system does; folder is always a real folder, checked, and
    // so is every folder above it.
    QStringList names = QFileInfo(path).absoluteFilePath().split(u'/', Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    struct stat folderStatus = statusOf(subject, folder);
    if (const QString who = othersWhoMayChange(folderStatus, true); !who.isEmpty())
        refuse(subject, QStringLiteral("the folder \"/\" %1").arg(who));
    int links = 0;
    while (!names.isEmpty()) {
        const QString name = names.takeFirst();
        if (name == u'.')
            continue;
        if (name == QStringLiteral("..")) {
            folder = parentOf(folder);
            folderStatus = statusOf(subject, folder);
            continue;
        }
        const QString entry = childOf(folder, name);
        const struct stat status = statusOf(subject, entry);
        if (S_ISLNK(status.st_mode)) {
            if (++links > kMaxLinks)
                refuse(subject, QStringLiteral("\"%1\" leads through too many symbolic links").arg(entry));
            const QString target = linkTarget(subject, entry);
            names = target.split(u'/', Qt::SkipEmptyParts) + names;
            if (target.startsWith(u'/')) {
                folder = QStringLiteral("/");
                folderStatus = statusOf(subject, folder);
            }
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (const QString who = othersWhoMayChange(status, true); !who.isEmpty())
                refuse(subject, QStringLiteral("the folder \"%1\" %2").arg(entry, who));
            folder = entry;
            folderStatus = status;
            continue;
        }
        if (!names.isEmpty())
            refuse(subject, QStringLiteral("\"%1\" is no folder").arg(entry));
        // The file itself, and the folder that holds it, which not even a
        // sticky bit makes safe: others could put a file of theirs there.
        if (const QString who = othersWhoMayChange(status, false); !who.isEmpty())
            refuse(subject, QStringLiteral("the file \"%1\" %2").arg(entry, who));
        if (const QString who = othersWhoMayChange(folderStatus, false); !who.isEmpty())
            refuse(subject, QStringLiteral("the folder \"%1\" %2").arg(folder, who));
        return;
    }
    refuse(subject, QStringLiteral("it is a folder"));
}

} // namespace

void LinkFilePermissions::check(const QString& path)
{
    checkTrusted({path, {}});
}

void LinkFilePermissions::checkRootCertificate(const QString& certificate, const QString& linkFile)
{
    if (!QFileInfo::exists(certificate)) {
        throw EngineError(QStringLiteral("The link file \"%1\" names a server over the network, but the root "
                                         "certificate \"%2\", against which the program checks that server's "
                                         "certificate, is not there, so nothing was sent. The administrator installs "
                                         "the office's root certificate there (see \"%3\" in the README).")
                              .arg(linkFile, certificate, QLatin1String(PostgresConnectionString::kGuide)));
    }
    checkTrusted({certificate, linkFile});
}
