/*
 * Runs the reader script with a mode and the file path, waits for it to end, and parses its
 * standard output as a JSON array. The three public functions differ only in the arguments they
 * pass. Any failure yields an empty array, with the reason in error when error is given.
 */
#include "tests/support/TableReader.h"

#include <QJsonDocument>
#include <QProcess>

namespace TableReader {
namespace {

QJsonArray run(const QStringList& arguments, QString* error)
{
    QProcess reader;
    reader.start(QStringLiteral(KAMPELO_TABLE_PYTHON), QStringList{QStringLiteral(KAMPELO_TABLE_READER)} + arguments);
    // Waits at most two minutes; a reader still running after that counts as a failure.
    const bool finished = reader.waitForFinished(120000);
    const QByteArray out = reader.readAllStandardOutput();
    if (!finished || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(reader.readAllStandardError()) + reader.errorString();
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(out, &parse);
    if (parse.error != QJsonParseError::NoError) {
        if (error)
            *error = parse.errorString();
        return {};
    }
    return document.array();
}

} // namespace

QJsonArray csv(const QString& path, QChar separator, bool byteOrderMark, QString* error)
{
    // The separator goes as a one-character argument, followed by BOM or NOBOM, e.g. csv ; BOM
    // path.
    return run({QStringLiteral("csv"), QString(separator),
                byteOrderMark ? QStringLiteral("BOM") : QStringLiteral("NOBOM"), path},
               error);
}

QJsonArray workbook(const QString& path, QString* error)
{
    return run({QStringLiteral("xlsx"), path}, error);
}

QJsonArray html(const QString& path, QString* error)
{
    return run({QStringLiteral("html"), path}, error);
}

} // namespace TableReader
