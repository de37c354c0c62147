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
    // Sets the widget's background colour (filled, also for edits and lists).
    static void setBackground(QWidget* widget, const QColor& colour);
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
