#pragma once

#include <QObject>

class QFont;
class QLabel;
class QString;
class QWidget;

// Keeps every label caption of a window inside its label, whose place and
// size are fixed: where the caption's ink would run past the label's right
// edge at the screen's scale (fonts round their glyphs up at some scales),
// its letters are drawn that much closer together. Fits each time the window
// is shown or moves to another screen.
class CaptionFitter : public QObject {
    Q_OBJECT
public:
    // Fits window's labels from now on; the fitter belongs to window.
    static void install(QWidget* window);

    // The x, in logical pixels from where drawing starts, up to which text
    // drawn in font leaves ink at device pixel ratio dpr.
    static qreal inkRight(const QFont& font, const QString& text, qreal dpr);
    // Tightens label's letter spacing, from its own font, until its caption's
    // ink fits its width; leaves it as it is when it fits already.
    static void fit(QLabel* label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CaptionFitter(QWidget* window);
};
