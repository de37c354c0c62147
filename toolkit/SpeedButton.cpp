/*
 * Builds a text-only button that never takes focus, and keeps its caption apart from the text it
 * draws.
 */
#include "toolkit/SpeedButton.h"

#include "toolkit/Look.h"

SpeedButton::SpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

void SpeedButton::setCaption(const QString& caption)
{
    caption_ = caption;
    // caption() returns the caption as set, not this converted display text.
    setText(Look::displayText(caption));
}
