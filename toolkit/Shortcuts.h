#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

class QAbstractButton;
class QShortcut;
class QWidget;

// The program's one key map, and how the windows' buttons and keys take their
// keys from it. A key is the desktop's own for its kind of action where the
// desktop has one (New, Open, Save, Find...), else a fixed key; no key is one
// that editing text needs, none is bound twice in a window, and none is a key
// that the desktop gives another meaning. The README's keys table lists the
// same keys (a test holds the two together).
class Shortcuts {
public:
    // Every action that has a key.
    enum class Action {
        // The browser.
        NewRecord,
        ChangeRecord,
        Search,
        ToSearchBox,
        Filter,
        ShowAll,
        Reload,
        GoToId,
        SortColumn,     // its first key sorts by the current column, its second adds the column as a further key
        DeletedRecords, // the window of the records that were deleted
        Quit,
        Print,      // the preview of what the grid shows
        Export,     // what the grid shows into a file
        CopyRows,   // the grid's chosen rows as a table (the grid's own key)
        CopyCell,   // the text of the grid's current cell (the grid's own key)
        ChooseRows, // every row of the grid (the grid's own key)
        // The editor.
        Insert,
        Update,
        Delete,
        CancelEdit,
        ToConflicts, // to the strip of fields that both the user and another user changed
        PrintRecord, // the preview of the record's sheet
        History,     // the window of the record's versions
        // The record's versions.
        RestoreVersion,
        CloseHistory,
        // The records that were deleted.
        SearchDeleted,
        RestoreDeleted,
        CloseDeleted,
        // The filter window.
        ShowStatement,
        RunFilter,
        CloseFilter,
        // The print preview.
        PrintPages,
        SavePdf,
        ClosePreview,
        // The box with Stop over a window while a statement runs.
        Stop,
        // Every window.
        NextField,
    };

    // One action's keys.
    struct Entry {
        Action action;
        // The window whose keys these are, as the README's table names it:
        // "browser", "editor", "filter", "history", "deleted records", the
        // filter's box with Stop, or "all" for every window.
        QString window;
        // What the action does, as the tooltip says it.
        QString does;
        // The desktop's kind of action that the key stands for; UnknownKey
        // where the action is none of the desktop's.
        QKeySequence::StandardKey standard;
        // The keys of most desktops, the first as the README's table writes it.
        QList<QKeySequence> usual;
    };

    // The whole map, in the README's order.
    static const std::vector<Entry>& map();
    static const Entry& entry(Action action);
    // The action's keys on this desktop: the desktop's for its standard, or
    // the usual ones where the desktop binds nothing to it.
    static QList<QKeySequence> keys(Action action);
    // tip(action's words, its keys).
    static QString tip(Action action);
    // Binds the action's keys to button, as bind() below does, with its words.
    static void bind(QAbstractButton* button, Action action);
    // A key of window that runs what the caller connects to the returned
    // shortcut's activated(), from wherever the focus is in the window.
    static QShortcut* bindKey(QWidget* window, Action action);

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
