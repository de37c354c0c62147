#include "toolkit/CaptionFitter.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVariant>

#include <cmath>

namespace {

// The font a label was given, before any fitting.
const char* const kDesignFont = "kampeloDesignFont";
// The caption and the device pixel ratio it was last fitted for.
const char* const kFittedFor = "kampeloFittedFor";

} // namespace

CaptionFitter::CaptionFitter(QWidget* window)
    : QObject(window)
{
    window->installEventFilter(this);
}

void CaptionFitter::install(QWidget* window)
{
    new CaptionFitter(window);
}

qreal CaptionFitter::inkRight(const QFont& font, const QString& text, qreal dpr)
{
    const QFontMetricsF metrics(font);
    constexpr qreal kMargin = 8;
    const int width = int(std::ceil((metrics.horizontalAdvance(text) + 4 * kMargin) * dpr));
    const int height = int(std::ceil((metrics.height() + 2 * kMargin) * dpr));
    QImage image(width, height, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(kMargin, metrics.ascent() + kMargin), text);
    }
    for (int x = width - 1; x >= 0; --x) {
        for (int y = 0; y < height; ++y) {
            if (qGray(image.pixel(x, y)) < 224)
                return (x + 1) / dpr - kMargin;
        }
    }
    return 0;
}

void CaptionFitter::fit(QLabel* label)
{
    QVariant design = label->property(kDesignFont);
    if (!design.isValid()) {
        design = label->font();
        label->setProperty(kDesignFont, design);
    }
    const QString text = label->text();
    const qreal dpr = label->devicePixelRatioF();
    // A window shown again on the same screen needs no new measuring.
    const QString fittedFor = text + u'@' + QString::number(dpr) + u'x' + QString::number(label->width());
    if (label->property(kFittedFor).toString() == fittedFor)
        return;
    label->setProperty(kFittedFor, fittedFor);
    QFont font = design.value<QFont>();
    // The last column of device pixels stays clear: ink there reads as cut.
    const qreal room = label->contentsRect().width() - 1 / dpr;
    const qreal overrun = inkRight(font, text, dpr) - room;
    if (text.size() > 1 && overrun > 0) {
        // Spread the overrun over the gaps between letters, one device pixel
        // at a time, until the ink fits.
        const qreal step = 1 / (dpr * qreal(text.size() - 1));
        qreal spacing = -overrun / qreal(text.size() - 1);
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        for (int tries = 0; tries < 8 && inkRight(font, text, dpr) > room; ++tries) {
            spacing -= step;
            font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        }
    }
    label->setFont(font);
}

bool CaptionFitter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal) {
        for (QLabel* label : watched->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                fit(label);
        }
    }
    return QObject::eventFilter(watched, event);
}
