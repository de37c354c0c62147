#include "app/Look.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

// The windows are laid out in pixels for Courier New and Consolas. Where those
// are missing, fonts of the same character widths stand in, so that captions
// fit their controls: Liberation Mono for Courier New, Inconsolata for Consolas.
void substituteFonts()
{
    static const bool done = [] {
        QFont::insertSubstitutions(QStringLiteral("Courier New"), {QStringLiteral("Liberation Mono")});
        QFont::insertSubstitutions(QStringLiteral("Consolas"), {QStringLiteral("Inconsolata")});
        return true;
    }();
    (void)done;
}

} // namespace

QFont Look::font(const QString& family, int pixelHeight, bool bold)
{
    substituteFonts();
    QFont f(family);
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

QColor Look::buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

void Look::setBackground(QWidget* widget, const QColor& colour)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Button, colour);
    widget->setPalette(p);
    widget->setAutoFillBackground(true);
}

QString Look::displayText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}
