/*
 * Builds fonts and palettes for the windows, substituting look-alike fonts once per process. It
 * chooses a text colour by the relative luminance contrast of black and of white against a
 * background.
 */
#include "toolkit/Look.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The windows are laid out in pixels for Courier New and Consolas. Where those
// are missing, fonts of the same character widths stand in, so that captions
// fit their controls: Liberation Mono for Courier New, Inconsolata for Consolas.
void substituteFonts()
{
    // A static initialiser runs the substitutions exactly once, however often font() is called.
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
    // The TypeWriter hint asks for a fixed-pitch font when the family cannot be found.
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

QColor Look::buttonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

void Look::setWindowColour(QWidget* window, const QColor& colour)
{
    QPalette p = window->palette();
    p.setColor(QPalette::Window, colour);
    window->setPalette(p);
    window->setAutoFillBackground(true);
}

void Look::setFieldColour(QWidget* field, const QColor& colour)
{
    QPalette p = field->palette();
    const QColor text = readableOn(colour);
    // The Disabled group is left alone, so a disabled field keeps the palette's disabled colours.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, colour);
        p.setColor(group, QPalette::Window, colour);
        p.setColor(group, QPalette::Button, colour);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::ButtonText, text);
    }
    field->setPalette(p);
    field->setAutoFillBackground(true);
}

namespace {

double luminance(const QColor& c)
{
    // Converts each sRGB channel to linear light and then weights the channels; white gives 1 and
    // black gives 0.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double Look::contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the ratio finite for black: black against white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Look::readableOn(const QColor& background)
{
    // Ties go to black. Mid grey (0.5 per channel) has luminance of about 0.214, giving about 5.3
    // against black and 4.0 against white, so it gets black.
    return contrast(background, Qt::black) >= contrast(background, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}

QString Look::displayText(const QString& text)
{
    QString out = text;
    // CR LF is replaced first so that the pair becomes one LF rather than two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}
