#include "toolkit/Shortcuts.h"

#include <QAbstractButton>
#include <QShortcut>

QList<QKeySequence> Shortcuts::standardOr(QKeySequence::StandardKey standard, const QKeySequence& fallback)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    if (keys.isEmpty())
        keys.append(fallback);
    return keys;
}

QString Shortcuts::tip(const QString& action, const QList<QKeySequence>& keys)
{
    if (keys.isEmpty())
        return action;
    return QStringLiteral("%1 (%2)").arg(action, keys.first().toString(QKeySequence::NativeText));
}

void Shortcuts::bind(QAbstractButton* button, const QString& action, const QList<QKeySequence>& keys)
{
    button->setToolTip(tip(action, keys));
    // A shortcut of the button's own would click it only after a pause and
    // take the focus where the button accepts it; this one clicks at once. It
    // lives with the button, whose window it serves, and is dead while the
    // button is hidden or disabled.
    auto* shortcut = new QShortcut(button);
    shortcut->setKeys(keys);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
}
