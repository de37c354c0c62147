/*
 * Holds one table of the program's keyboard actions; each entry pairs an action with a label for
 * where its keys act, a description, an optional platform standard key and fallback keys.
 * Everything else reads that table. keys() picks the platform's binding or the fallback, tip()
 * builds a tooltip from the description and the first key, and bind() and bindKey() create
 * window-wide QShortcut objects from those keys.
 */
#include "toolkit/Shortcuts.h"

#include <QAbstractButton>
#include <QShortcut>

#include <algorithm>

// Built once, on the first call, and kept for the life of the program. Every Action that entry()
// is asked for must appear here. The same key may appear in several entries, for example Escape in
// five windows and twice under the filter labels. Nothing here checks for overlap; which one fires
// depends on the window its shortcut is bound to.
const std::vector<Shortcuts::Entry>& Shortcuts::map()
{
    using A = Action;
    using K = QKeySequence;
    // These labels are only text for people reading the list; no lookup uses them.
    static const QString browser = QStringLiteral("browser");
    static const QString editor = QStringLiteral("editor");
    static const QString filter = QStringLiteral("filter");
    static const QString preview = QStringLiteral("print preview");
    static const QString history = QStringLiteral("history");
    static const QString deleted = QStringLiteral("deleted records");
    // K::UnknownKey in the fourth field means the platform offers no standard for the action, so
    // keys() always returns the fallback list in the last field.
    static const std::vector<Entry> entries{
        {A::NewRecord, browser, QStringLiteral("New record"), K::New, {K(Qt::CTRL | Qt::Key_N)}},
        {A::ChangeRecord, browser, QStringLiteral("Change the selected record"), K::Open, {K(Qt::CTRL | Qt::Key_O)}},
        {A::Search, browser, QStringLiteral("Search the text fields"), K::FindNext, {K(Qt::Key_F3)}},
        {A::ToSearchBox, browser, QStringLiteral("Go to the search box"), K::Find, {K(Qt::CTRL | Qt::Key_F)}},
        {A::Filter,
         browser,
         QStringLiteral("Filter the records"),
         K::UnknownKey,
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_F)}},
        // Escape leaves the search or the filter, as it cancels elsewhere.
        {A::ShowAll, browser, QStringLiteral("Show all records"), K::Cancel, {K(Qt::Key_Escape)}},
        {A::Reload, browser, QStringLiteral("Reload from the database"), K::Refresh, {K(Qt::Key_F5)}},
        // Not Ctrl+G, which is Find Next on some desktops; Ctrl+L goes to
        // what an address names, as in a browser's or a file manager's
        // location field.
        {A::GoToId, browser, QStringLiteral("Go to the record of an Id"), K::UnknownKey, {K(Qt::CTRL | Qt::Key_L)}},
        // Shift adds the column as a further key, as Shift+click on a title does.
        {A::SortColumn,
         browser,
         QStringLiteral("Sort by the current column: ascending, descending, as read; Shift adds a column"),
         K::UnknownKey,
         {K(Qt::Key_F4), K(Qt::SHIFT | Qt::Key_F4)}},
        {A::DeletedRecords,
         browser,
         QStringLiteral("The records that were deleted, to restore one"),
         K::UnknownKey,
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_D)}},
        {A::Quit, browser, QStringLiteral("Close the program"), K::Quit, {K(Qt::CTRL | Qt::Key_Q)}},
        {A::Print, browser, QStringLiteral("Print what the grid shows"), K::Print, {K(Qt::CTRL | Qt::Key_P)}},
        {A::Export,
         browser,
         QStringLiteral("Export the records shown into a CSV file or a workbook"),
         K::UnknownKey,
         {K(Qt::CTRL | Qt::Key_E)}},
        // The grid's keys, which it takes only while it has the focus: a
        // text field keeps Ctrl+C and Ctrl+A for its text.
        {A::CopyRows, browser, QStringLiteral("Copy the chosen rows as a table"), K::Copy, {K(Qt::CTRL | Qt::Key_C)}},
        {A::CopyCell,
         browser,
         QStringLiteral("Copy the text of the current cell"),
         K::UnknownKey,
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}},
        {A::ChooseRows, browser, QStringLiteral("Choose every row"), K::SelectAll, {K(Qt::CTRL | Qt::Key_A)}},
        {A::Insert, editor, QStringLiteral("Insert as a new record"), K::SaveAs, {K(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}},
        {A::Update, editor, QStringLiteral("Save the changes to this record"), K::Save, {K(Qt::CTRL | Qt::Key_S)}},
        {A::Delete, editor, QStringLiteral("Delete this record"), K::UnknownKey, {K(Qt::CTRL | Qt::Key_D)}},
        {A::CancelEdit, editor, QStringLiteral("Close without saving"), K::Cancel, {K(Qt::Key_Escape)}},
        // F6 moves between a window's panes on most desktops.
        {A::ToConflicts,
         editor,
         QStringLiteral("Fields you and another user both changed: keep yours or take theirs"),
         K::UnknownKey,
         {K(Qt::Key_F6)}},
        {A::PrintRecord, editor, QStringLiteral("Print this record"), K::Print, {K(Qt::CTRL | Qt::Key_P)}},
        {A::History,
         editor,
         QStringLiteral("The record's history: who changed it when, and each version"),
         K::UnknownKey,
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_H)}},
        {A::RestoreVersion,
         history,
         QStringLiteral("Restore this version into the editor; Update then stores it"),
         K::UnknownKey,
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}},
        {A::CloseHistory, history, QStringLiteral("Close the history"), K::Cancel, {K(Qt::Key_Escape)}},
        {A::SearchDeleted, deleted, QStringLiteral("Search the deleted records"), K::FindNext, {K(Qt::Key_F3)}},
        {A::RestoreDeleted,
         deleted,
         QStringLiteral("Restore the selected record under its own Id"),
         K::UnknownKey,
         {K(Qt::CTRL | Qt::SHIFT | Qt::Key_R)}},
        {A::CloseDeleted, deleted, QStringLiteral("Close the deleted records"), K::Cancel, {K(Qt::Key_Escape)}},
        {A::ShowStatement, filter, QStringLiteral("Show the statement"), K::Refresh, {K(Qt::Key_F5)}},
        {A::RunFilter,
         filter,
         QStringLiteral("Count and show the matching records"),
         K::UnknownKey,
         {K(Qt::CTRL | Qt::Key_Return), K(Qt::CTRL | Qt::Key_Enter)}},
        {A::CloseFilter, filter, QStringLiteral("Close without running the filter"), K::Cancel, {K(Qt::Key_Escape)}},
        {A::PrintPages, preview, QStringLiteral("Print every page"), K::Print, {K(Qt::CTRL | Qt::Key_P)}},
        {A::SavePdf, preview, QStringLiteral("Save every page as a PDF file"), K::Save, {K(Qt::CTRL | Qt::Key_S)}},
        {A::ClosePreview, preview, QStringLiteral("Close the preview"), K::Cancel, {K(Qt::Key_Escape)}},
        {A::Stop,
         QStringLiteral("filter, while a run takes long"),
         QStringLiteral("Stop the statement"),
         K::Cancel,
         {K(Qt::Key_Escape)}},
        {A::NextField,
         QStringLiteral("all"),
         QStringLiteral("The next and the previous field"),
         K::UnknownKey,
         {K(Qt::Key_Tab), K(Qt::SHIFT | Qt::Key_Tab)}},
    };
    return entries;
}

// A linear search, which is fine for a table of a few dozen entries. The assert states the
// precondition that every Action has an entry; it is checked only in debug builds.
const Shortcuts::Entry& Shortcuts::entry(Action action)
{
    const std::vector<Entry>& entries = map();
    const auto found
        = std::find_if(entries.begin(), entries.end(), [action](const Entry& e) { return e.action == action; });
    Q_ASSERT(found != entries.end());
    return *found;
}

// The platform's standard binding wins when it has one, and the fallback applies only when the
// standard is unknown or the platform binds nothing to it. For example, Filter always yields
// Ctrl+Shift+F, while Search yields whatever the platform binds to FindNext, possibly several
// sequences, and F3 only when the platform binds none.
QList<QKeySequence> Shortcuts::keys(Action action)
{
    const Entry& e = entry(action);
    QList<QKeySequence> keys;
    if (e.standard != QKeySequence::UnknownKey)
        keys = QKeySequence::keyBindings(e.standard);
    return keys.isEmpty() ? e.usual : keys;
}

// Describes the action by the same keys that bind() and bindKey() attach, so the tooltip matches
// what the keys do.
QString Shortcuts::tip(Action action)
{
    return tip(entry(action).does, keys(action));
}

void Shortcuts::bind(QAbstractButton* button, Action action)
{
    bind(button, entry(action).does, keys(action));
}

// The shortcut is parented to window and dies with it, and it acts anywhere in that window. It is
// returned without a connection: the caller connects activated to whatever the action does.
QShortcut* Shortcuts::bindKey(QWidget* window, Action action)
{
    auto* shortcut = new QShortcut(window);
    shortcut->setKeys(keys(action));
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}

// The same standard-or-fallback choice as keys(), for key sequences that are not in the table.
QList<QKeySequence> Shortcuts::standardOr(QKeySequence::StandardKey standard, const QKeySequence& fallback)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    if (keys.isEmpty())
        keys.append(fallback);
    return keys;
}

// Only the first key is named, in the platform's notation; for example "Reload from the database
// (F5)". With no key the tooltip is the bare description.
QString Shortcuts::tip(const QString& action, const QList<QKeySequence>& keys)
{
    if (keys.isEmpty())
        return action;
    return QStringLiteral("%1 (%2)").arg(action, keys.first().toString(QKeySequence::NativeText));
}

// The button's tooltip and shortcut come from the same keys list, so the key named in the tooltip
// is always one that clicks the button.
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
    // click() emits the button's clicked signal just as a mouse click does, so the button's
    // existing handlers run without any extra connection.
    QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
}
