/*
 * Reads the document list file into an editable combo box, and starts the merge and opening of a
 * picked entry. The file's name lives in one function-local static, which fileName() reads and
 * setFileName() swaps, so every later load() uses the new name. readFile() opens the file and
 * hands its bytes to decode(). decode() picks an encoding from a byte-order mark, or else tries
 * strict UTF-8, then Windows-1252, then Latin-1, and splits the text into lines. load() refills
 * the box with those lines while its signals are blocked, and puts back the text that was typed.
 */
#include "editor/DocumentList.h"

#include "data/engine/EngineError.h"
#include "session/RecordSession.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/ShellOpen.h"

#include <QComboBox>
#include <QFile>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <utility>

namespace {

QString& listFileName()
{
    // Set on the first call only; setFileName() assigns through the reference returned here, so
    // all callers share the one name.
    static QString name = QStringLiteral("g:\\Kampelorivandra\\Kampelorivandra_tab1Doclst.txt");
    return name;
}

// Decodes contents whole into out; false when the encoding is unknown here or
// the contents are not valid in it.
bool decodeStrictly(QStringDecoder&& decoder, const QByteArray& contents, QString& out)
{
    // An encoding name that Qt does not know gives an invalid decoder, which counts as a failure
    // so that the caller goes on to the next encoding.
    if (!decoder.isValid())
        return false;
    out = decoder.decode(contents);
    // hasError() covers the whole contents, so text that is only partly valid UTF-8 falls through
    // to Windows-1252.
    return !decoder.hasError();
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        lines.append(text.sliced(start, end - start));
        // A CR followed by LF is one break. For example, "a\r\n\r\nb\r" gives "a", "", "b": the
        // final CR ends "b" and opens no further line.
        if (end < n && text.at(end) == u'\r')
            ++end;
        if (end < n && text.at(end) == u'\n')
            ++end;
        start = end;
    }
    return lines;
}

} // namespace

QString DocumentList::fileName()
{
    return listFileName();
}

QString DocumentList::setFileName(const QString& name)
{
    return std::exchange(listFileName(), name);
}

QStringList DocumentList::helpLines()
{
    return {
        QStringLiteral("Start document with program from "),
        QStringLiteral("file "),
        QStringLiteral("Associations."),
        QStringLiteral("Good example : Merge with all "),
        QStringLiteral("records "),
        QStringLiteral("=9_documentname."),
        QStringLiteral("             : Merge with one "),
        QStringLiteral("record  "),
        QStringLiteral("=1_documentname."),
        QStringLiteral("Merge with all records: merge with "),
        QStringLiteral("tablename.  "),
        QStringLiteral("Merge with one record : merge with "),
        QStringLiteral("tablename_1."),
        QString(),
        QStringLiteral("Available documents in file with "),
        QStringLiteral("name"),
        QStringLiteral("tablename_doclst.txt"),
        QStringLiteral("(you can add documents to the "),
        QStringLiteral("list)"),
    };
}

QString DocumentList::initialText()
{
    return QStringLiteral("Availale documents");
}

QString DocumentList::initialEntry()
{
    return QStringLiteral("Available records in tablename_documents_0x");
}

QStringList DocumentList::decode(const QByteArray& contents)
{
    // The mark itself is no part of the first line; a second one after it is
    // kept as a character.
    constexpr auto keepMark = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QString text;
    // The marks are tested before the strict tries, so a marked UTF-16 file is never taken for
    // Windows-1252.
    if (contents.startsWith("\xEF\xBB\xBF")) {
        text = QStringDecoder(QStringConverter::Utf8, keepMark).decode(contents.sliced(3));
    } else if (contents.startsWith("\xFF\xFE")) {
        text = QStringDecoder(QStringConverter::Utf16LE, keepMark).decode(contents.sliced(2));
    } else if (contents.startsWith("\xFE\xFF")) {
        text = QStringDecoder(QStringConverter::Utf16BE, keepMark).decode(contents.sliced(2));
    } else if (!decodeStrictly(QStringDecoder(QStringConverter::Utf8, keepMark), contents, text)
               && !decodeStrictly(QStringDecoder("windows-1252", keepMark), contents, text)) {
        // Latin-1 maps every byte to a character and cannot fail, so it ends the chain whenever
        // Windows-1252 is unknown or rejects a byte.
        text = QString::fromLatin1(contents);
    }
    return splitLines(text);
}

QStringList DocumentList::readFile(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EngineError(QStringLiteral("Cannot open file \"%1\". %2").arg(name, file.errorString()));
    return decode(file.readAll());
}

void DocumentList::load(QComboBox& list)
{
    const QStringList entries = readFile(fileName());
    const QString text = list.currentText();
    // Refilling is no pick of an entry.
    const QSignalBlocker quiet(list);
    list.clear();
    list.addItems(entries);
    // With no index current, no entry counts as picked; setEditText() then puts back the text
    // saved before clear() emptied the box.
    list.setCurrentIndex(-1);
    list.setEditText(text);
}

void DocumentList::mergeAndOpen(RecordSession& session, const QString& entry)
{
    // An empty notice means there is nothing to tell the user; an EngineError raised here leaves
    // the document unopened.
    const QString notice = session.copyToMergeTable();
    if (!notice.isEmpty())
        MessageBoxes::showMessage(notice);
    // The entry itself is what is handed over to be opened; the other text arguments are left
    // empty.
    ShellOpen::open(ShellOpen::desktopWindow(), QString(), entry, QString(), QString(), ShellOpen::kShowNormal);
}
