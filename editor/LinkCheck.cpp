#include "editor/LinkCheck.h"

#include "toolkit/ShellOpen.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace {

bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The kinds that open as documents without a question: what the desktop
// shows in a viewer or an editor, and nothing that runs. Anything else (a
// launcher, an archive that a runtime executes, a script, a program, a kind
// the desktop does not know) may start a program when opened.
bool isDocumentKind(const QMimeType& kind)
{
    static const QStringList exact = {
        QStringLiteral("application/pdf"),
        QStringLiteral("text/plain"),
        QStringLiteral("text/csv"),
        QStringLiteral("text/tab-separated-values"),
        QStringLiteral("text/markdown"),
        QStringLiteral("text/x-readme"),
        QStringLiteral("text/x-log"),
        QStringLiteral("text/html"),
        QStringLiteral("application/xhtml+xml"),
        QStringLiteral("message/rfc822"),
        QStringLiteral("application/rtf"),
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("inode/directory"),
    };
    // Every picture; the office suites' open formats and their zipped XML ones
    // (documents, spreadsheets, presentations; those with macros have kinds
    // of their own and are not among them).
    static const QStringList prefixes = {
        QStringLiteral("image/"),
        QStringLiteral("application/vnd.oasis.opendocument."),
        QStringLiteral("application/vnd.openxmlformats-officedocument."),
    };
    const QString name = kind.name();
    return exact.contains(name)
        || std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return name.startsWith(p); });
}

// "PDF document (application/pdf)": what the desktop calls a kind, and its name.
QString describe(const QMimeType& kind)
{
    return QStringLiteral("%1 (%2)").arg(kind.comment(), kind.name());
}

// What a local file that is there is, judged by what the desktop's opener
// would act on: the file a symbolic link leads to (every link on the way
// followed), its contents, its names (the link's and the file's) and its
// execute bits. Empty when it is a folder or a document of a known kind
// under names that say so too; otherwise the lines that say what it is.
QStringList whatItIs(const QFileInfo& named)
{
    const QFileInfo resolved(named.canonicalFilePath());
    if (resolved.isDir())
        return {};
    QStringList said;
    if (named.isSymLink())
        said << QStringLiteral("It is a link to \"%1\".").arg(resolved.absoluteFilePath());
    if (!resolved.isFile()) {
        // A device, a pipe or a socket: not read, as reading may never end.
        said << QStringLiteral("It is no ordinary file but a device, a pipe or a socket.");
        return said;
    }
    const QMimeDatabase kinds;
    const QMimeType content = kinds.mimeTypeForFile(resolved, QMimeDatabase::MatchContent);
    // An empty file has no contents to tell its kind, and the contents of a
    // zipped document show as a zip archive (that of a document of the
    // older office formats as their common container): then a name that
    // says which document it is tells.
    const bool contentSaysNothing = content.name() == QLatin1String("application/x-zerosize");
    bool nameIsDocument = false;
    bool nameIsOther = false;
    QStringList namesSay;
    QStringList names{named.fileName()};
    if (resolved.fileName() != named.fileName())
        names << resolved.fileName();
    for (const QString& name : names) {
        const QList<QMimeType> byName = kinds.mimeTypesForFileName(name);
        QStringList kindsOfName;
        for (const QMimeType& kind : byName) {
            if (!isDocumentKind(kind))
                nameIsOther = true;
            else if (kind == content || contentSaysNothing || kind.inherits(content.name()))
                nameIsDocument = true;
            if (kind != content)
                kindsOfName << describe(kind);
        }
        if (!kindsOfName.isEmpty())
            namesSay << QStringLiteral("The name \"%1\" says: %2.").arg(name, kindsOfName.join(QStringLiteral(" or ")));
    }
    // A name that says anything but a document is believed: the desktop's
    // opener goes by names too.
    const bool isDocument = (isDocumentKind(content) || nameIsDocument) && !nameIsOther;
    const bool executable = resolved.permissions()
        & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (isDocument && !executable)
        return {};
    said << QStringLiteral("Its contents: %1.").arg(describe(content));
    said << namesSay;
    if (executable)
        said << QStringLiteral("It is marked as executable, as a program is.");
    return said;
}

} // namespace

QString LinkCheck::directionControls(const QString& line)
{
    QStringList found;
    for (const char32_t c : line.toUcs4()) {
        if (isDirectionControl(c))
            found << QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    }
    found.removeDuplicates();
    return found.join(QStringLiteral(", "));
}

QString LinkCheck::refusal(const QString& controls)
{
    return QStringLiteral("This line was not opened: it holds the invisible direction control %1, which makes "
                          "it look different from what it would open.")
        .arg(controls);
}

QString LinkCheck::question(const QString& line, const QString& directory)
{
    const QUrl url = ShellOpen::target(line, directory);
    if (url.isEmpty())
        return {};
    if (!url.isLocalFile()) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
            return {};
        return QStringLiteral("This line opens a link of the kind \"%1:\", which may start a program:\r%2\r"
                              "Open it?")
            .arg(scheme, url.toString());
    }
    const QFileInfo file(url.toLocalFile());
    if (!file.exists())
        return {}; // said to be missing instead
    const QStringList said = whatItIs(file);
    if (said.isEmpty())
        return {};
    return QStringLiteral("This line opens \"%1\", which may start a program instead of showing a document.\r%2\r"
                          "Say Yes only if you know what it is and trust where it came from. Open it?")
        .arg(file.absoluteFilePath(), said.join(u'\r'));
}

QString LinkCheck::missing(const QString& line, const QString& directory)
{
    const QUrl url = ShellOpen::target(line, directory);
    if (url.isEmpty() || !url.isLocalFile())
        return {};
    const QFileInfo file(url.toLocalFile());
    if (file.exists())
        return {};
    // The name as the line gives it, without the quotes the opener drops.
    QString name = line;
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.sliced(1, name.size() - 2);
    static const QRegularExpression drive(QStringLiteral("^([A-Za-z]:)[\\\\/]"));
    if (const QRegularExpressionMatch m = drive.match(name); m.hasMatch()) {
        return QStringLiteral("\"%1\" is not there: it is a path on drive %2, as a desktop with drive letters "
                              "writes it, and this desktop has no drive letters. Nothing was opened. Change the "
                              "line to where the document lies on this computer.")
            .arg(name, m.captured(1).toUpper());
    }
    return QStringLiteral("\"%1\" is not there: there is no file or folder \"%2\". Nothing was opened. Correct "
                          "the name on this line, or put the document there.")
        .arg(name, file.absoluteFilePath());
}
