#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// Fonts, colours and caption texts as the windows use them.
class Look {
public:
    // A font of the given family with a character height in pixels.
    static QFont font(const QString& family, int pixelHeight, bool bold);
    // The system's button-face colour, the background of every window.
    static QColor buttonFace();
    // Sets a window's (or a label's) background colour. Only the window
    // itself is filled: the edits and lists in it keep the desktop's field
    // colour, so that none of them looks disabled.
    static void setWindowColour(QWidget* window, const QColor& colour);
    // Sets the background colour of one field (an edit, a list, the grid) and
    // gives its text a colour that reads on it, so that a fixed light colour
    // stays readable under a dark desktop palette.
    static void setFieldColour(QWidget* field, const QColor& colour);
    // Black or white, whichever contrasts more with background.
    static QColor readableOn(const QColor& background);
    // The contrast ratio of two colours, 1 (none) to 21 (black on white), as
    // the web's accessibility guidelines define it.
    static double contrast(const QColor& a, const QColor& b);
    // Names control (its name is how it is found at run time) and puts it at
    // left, top in its parent with the given size; returns it.
    template <typename T>
    static T* place(T* control, const QString& name, int left, int top, int width, int height)
    {
        control->setObjectName(name);
        control->setGeometry(left, top, width, height);
        return control;
    }
    // A caption or message as drawn: a carriage return (alone or before a line
    // feed) breaks the line.
    static QString displayText(const QString& text);
};
