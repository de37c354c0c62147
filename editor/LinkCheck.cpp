#include "editor/LinkCheck.h"

#include "toolkit/ShellOpen.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace {

bool isDirectionControl(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A file that the system would run: a compiled program or a script that
// names its interpreter, with the permission to run it.
bool isProgram(const QFileInfo& file)
{
    if (!file.isFile() || !file.isExecutable())
        return false;
    QFile f(file.absoluteFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray start = f.read(4);
    return start.startsWith("\x7F"
                            "ELF")
        || start.startsWith("#!");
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
    if (file.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("This line opens a program launcher (.desktop file), which starts a program:\r%1\r"
                              "Open it?")
            .arg(file.absoluteFilePath());
    if (isProgram(file))
        return QStringLiteral("This line names a program, which would be run:\r%1\rRun it?")
            .arg(file.absoluteFilePath());
    return {};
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
