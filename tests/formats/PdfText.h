#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

// What the PDF readers of poppler-utils read from a written PDF.
namespace PdfText {

inline QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of pages first to last (all when 0), in reading order.
inline QString text(const QString& pdf, int first = 0, int last = 0)
{
    QStringList arguments;
    if (first > 0)
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l")
                  << QString::number(last > 0 ? last : first);
    arguments << QStringLiteral("-enc") << QStringLiteral("UTF-8") << pdf << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), arguments);
}

// A line of pdfinfo's, after "name:"; empty when absent.
inline QString info(const QString& pdf, const QString& name)
{
    const QString all = run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(name)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(all);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

inline int pages(const QString& pdf)
{
    return info(pdf, QStringLiteral("Pages")).toInt();
}

// The page's width and height in points, as pdfinfo gives the first page's.
inline QSizeF pageSize(const QString& pdf)
{
    const QRegularExpression size(QStringLiteral("^([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = size.match(info(pdf, QStringLiteral("Page size")));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// text without any blank or line break: a long word that the layout broke
// over lines reads whole again.
inline QString joined(const QString& text)
{
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("\\s")));
    return out;
}

// text as typed: a script set in joined letter forms (Arabic) back in its
// letters, without the marks of direction that pdftotext adds around
// right-to-left text.
inline QString asTyped(const QString& text)
{
    QString out = text.normalized(QString::NormalizationForm_KC);
    out.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}]")));
    return out;
}

} // namespace PdfText
