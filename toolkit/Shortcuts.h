#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QAbstractButton;

// The keys that press the windows' buttons, and how a button names them. A key
// is the desktop's own for its kind of action where the desktop has one (New,
// Open, Save, Find...), else a fixed key; no key is one that editing text needs.
class Shortcuts {
public:
    // The desktop's keys for standard, or fallback where the desktop binds
    // nothing to it.
    static QList<QKeySequence> standardOr(QKeySequence::StandardKey standard, const QKeySequence& fallback);
    // "action (key)", naming the first of keys as the desktop writes it; just
    // action without keys.
    static QString tip(const QString& action, const QList<QKeySequence>& keys);
    // Lets each of keys press button, from wherever the focus is in its window,
    // as a click does: at once, without moving the focus, and not while the
    // button is hidden or disabled. The button's tooltip becomes
    // tip(action, keys), which assistive tools read as its description.
    static void bind(QAbstractButton* button, const QString& action, const QList<QKeySequence>& keys);
};
