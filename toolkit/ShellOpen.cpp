/*
 * Turns an open request into a URL and hands it to the desktop, unless a handler has been set, in
 * which case the handler gets the request unchanged and nothing is opened. The handler is the one
 * piece of state shared by open and setHandler.
 */
#include "toolkit/ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <utility>

namespace {

ShellOpen::Handler& handler()
{
    // Created empty on first use; while it is empty, open falls through to QDesktopServices.
    static ShellOpen::Handler h;
    return h;
}

} // namespace

void ShellOpen::open(QWidget* owner, const QString& verb, const QString& file, const QString& parameters,
                     const QString& directory, int showCommand)
{
    const Request request{owner, verb, file, parameters, directory, showCommand};
    if (handler()) {
        handler()(request);
        return;
    }
    // A relative name is resolved against the given directory, or against the process's current
    // directory when none is given.
    const QUrl url = target(file, directory.isEmpty() ? QDir::currentPath() : directory);
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

ShellOpen::Handler ShellOpen::setHandler(Handler h)
{
    return std::exchange(handler(), std::move(h));
}

QUrl ShellOpen::target(const QString& file, const QString& directory)
{
    QString name = file;
    // Only one pair of outer quotes is removed, and only when both ends carry one; "\"a b\""
    // becomes "a b".
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.sliced(1, name.size() - 2);
    if (name.trimmed().isEmpty())
        return QUrl();
    // Two or more characters before the colon, so "C:\\notes.txt" is not taken as a scheme and
    // falls through to the local-file path below.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(name).hasMatch()) {
        QUrl url(name);
        if (url.isValid()) {
            // A file on "localhost" is a file of this machine, as one with no
            // host is; given on, it would be looked for on a share of that name.
            if (url.isLocalFile() && url.host() == QLatin1String("localhost"))
                url.setHost(QString());
            return url;
        }
    }
    // QFileInfo keeps an absolute name as it is and joins a relative one to directory.
    return QUrl::fromLocalFile(QFileInfo(QDir(directory), name).absoluteFilePath());
}
