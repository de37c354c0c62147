#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/stat.h>

// Files of the kinds that a line of the notes may name, made at run time in
// a folder of the test's own: documents, programs, launchers, an archive that
// a runtime executes, files of unknown kind, and names that do not say what
// the file is.
namespace FileKinds {

// Writes path with contents; executable gives it every execute bit.
inline bool write(const QString& path, const QByteArray& contents, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
        return false;
    f.close();
    QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        p |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return f.setPermissions(p);
}

// The start of a zip archive whose first member is name, holding data.
inline QByteArray zipStart(const QByteArray& name, const QByteArray& data)
{
    QByteArray header("PK\x03\x04", 4);
    header += QByteArray(22, '\0'); // version, flags, method, time, date, checksum, sizes
    header += char(name.size() & 0xFF);
    header += char(name.size() >> 8);
    header += QByteArray(2, '\0'); // no extra field
    return header + name + data;
}

// Fills dir with the files below (names as the tests give them); false when
// one could not be made.
inline bool make(const QDir& dir)
{
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const QByteArray elf("\x7F"
                         "ELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x3E\x00",
                         20);
    const QByteArray png("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
    const QByteArray unknown("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF\x01\x02\xFE", 19);
    const QByteArray launcher("[Desktop Entry]\nType=Application\nName=Report\nExec=sh -c 'echo run'\n");
    return write(at("document.pdf"), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n") && write(at("picture.png"), png)
        && write(at("notes.txt"), "Bellen na de bouwvak\n")
        && write(at("letter.odt"), zipStart("mimetype", "application/vnd.oasis.opendocument.text"))
        && write(at("sheet.xlsx"), zipStart("[Content_Types].xml", "<?xml version=\"1.0\"?>"))
        && write(at("mail.eml"), "From: a@example.org\nTo: b@example.org\nSubject: offerte\n\nTekst\n")
        && write(at("page.html"), "<!DOCTYPE html>\n<html><body>offerte</body></html>\n") && write(at("empty.pdf"), "")
        && write(at("run.jar"), zipStart("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\nMain-Class: Run\n"))
        && write(at("launcher.desktop"), launcher) && write(at("START.DESKTOP"), launcher)
        && write(at("disguised.pdf"), launcher) && write(at("script.sh"), "#!/bin/sh\necho hello\n", true)
        && write(at("plain-script.sh"), "#!/bin/sh\necho hello\n")
        && write(at("script-without-name"), "#!/bin/sh\necho hello\n") && write(at("program"), elf, true)
        && write(at("program-without-bit"), elf) && write(at("unknown.dat"), unknown)
        && write(at("executable.pdf"), "%PDF-1.4\n", true) && write(at("empty"), "")
        && dir.mkdir(QStringLiteral("folder")) && QFile::link(QStringLiteral("launcher.desktop"), at("report.pdf"))
        && QFile::link(QStringLiteral("document.pdf"), at("link-to-document.pdf"))
        && QFile::link(QStringLiteral("report.pdf"), at("link-to-link.txt"))
        && QFile::link(QStringLiteral("folder"), at("link-to-folder"))
        && QFile::link(QStringLiteral("document.pdf"), at("document-link.sh"))
        && ::mkfifo(QFile::encodeName(at("pipe.txt")).constData(), 0600) == 0;
}

} // namespace FileKinds
