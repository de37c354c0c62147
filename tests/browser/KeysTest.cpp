// The three windows from the keyboard alone: each button's key presses it
// wherever the focus is in its window, the keys that editing text needs stay
// with the fields, a whole change and a whole filter are done without the
// mouse, and assistive tools find a name for every field and the key in every
// button's description.

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "tests/editor/EditorDriving.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/DBGrid.h"
#include "toolkit/NotesField.h"
#include "toolkit/Shortcuts.h"
#include "toolkit/SpeedButton.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>

using namespace EditorDriving;

namespace {

// Returns the filter window's global pointer as it is when called, so a test reaches the filter's
// controls while that window is open.
TKampelorivandra_tab1FilterF1* filter()
{
    return Kampelorivandra_tab1FilterF1;
}

QString focusName()
{
    // Gives "(none)" when nothing has the focus, so a comparison against a control's name fails
    // with a readable value and never dereferences null.
    const QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QStringLiteral("(none)");
}

// Presses each chord of keys on the control that has the focus, as the user
// does; "=text" types text instead.
void press(const QStringList& steps)
{
    // Each step goes to whichever widget has the focus when the step starts, so a Tab or a key
    // that opens a window sends the next step to the new focus.
    for (const QString& step : steps) {
        // A leading "=" means literal text: "=bet" types b, e, t through keyClicks.
        if (step.startsWith(u'=')) {
            QTest::keyClicks(QApplication::focusWidget(), step.mid(1));
            continue;
        }
        // PortableText parses the same spelling on every platform, so "Ctrl+Shift+F" and
        // "Ctrl+Num+Enter" mean the same keys everywhere; a sequence may hold several chords, and
        // each is clicked in turn.
        const QKeySequence keys(step, QKeySequence::PortableText);
        for (int i = 0; i < keys.count(); ++i)
            QTest::keyClick(QApplication::focusWidget(), keys[i].key(), keys[i].keyboardModifiers());
    }
}

// Single-step form, as in press("Tab").
void press(const QString& step)
{
    press(QStringList{step});
}

// Counts the clicks of every speed button of a window.
class Clicks {
public:
    // Spies only on the speed buttons that exist now. Each spy is keyed by object name, so a
    // second button with the same name replaces the first button's spy.
    explicit Clicks(QWidget* window)
    {
        for (SpeedButton* b : window->findChildren<SpeedButton*>())
            spies_[b->objectName()] = std::make_unique<QSignalSpy>(b, &QAbstractButton::clicked);
    }
    // "name=count" for every button clicked, in name order.
    QStringList clicked() const
    {
        // std::map walks its keys in sorted order, so the list comes out sorted by name. Buttons
        // never clicked are left out, so no clicks gives an empty list; one click on SpdBtnZoek
        // gives {"SpdBtnZoek=1"}.
        QStringList out;
        for (const auto& [name, spy] : spies_) {
            if (spy->count() > 0)
                out << QStringLiteral("%1=%2").arg(name).arg(spy->count());
        }
        return out;
    }

private:
    // Held through unique_ptr because a QSignalSpy is a QObject and cannot be copied or moved into
    // the map.
    std::map<QString, std::unique_ptr<QSignalSpy>> spies_;
};

// The text a field shows as its value.
QString textOf(QWidget* field)
{
    // NotesField is tested before the general Qt editors, so a notes field reports its own text().
    // Any other widget, such as a combo box, gives an empty string.
    if (auto* notes = qobject_cast<NotesField*>(field))
        return notes->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        return memo->toPlainText();
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        return edit->text();
    return {};
}

// Follows the same order of tests as textOf. Any other kind of widget is left unchanged, and
// nothing reports it.
void setTextOf(QWidget* field, const QString& text)
{
    if (auto* notes = qobject_cast<NotesField*>(field))
        notes->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        memo->setPlainText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setText(text);
}

// The keys with which the desktop edits text; no button may take one.
QList<QKeySequence> editingKeys()
{
    // keyBindings returns the current platform's bindings for each standard key, so the list
    // differs from one desktop to another. A standard key with no binding adds nothing. Duplicates
    // are harmless because the list is only searched with contains.
    QList<QKeySequence> keys;
    for (const QKeySequence::StandardKey k : {QKeySequence::Delete,
                                              QKeySequence::Backspace,
                                              QKeySequence::Cut,
                                              QKeySequence::Copy,
                                              QKeySequence::Paste,
                                              QKeySequence::Undo,
                                              QKeySequence::Redo,
                                              QKeySequence::SelectAll,
                                              QKeySequence::Deselect,
                                              QKeySequence::DeleteStartOfWord,
                                              QKeySequence::DeleteEndOfWord,
                                              QKeySequence::DeleteEndOfLine,
                                              QKeySequence::DeleteCompleteLine,
                                              QKeySequence::InsertParagraphSeparator,
                                              QKeySequence::InsertLineSeparator,
                                              QKeySequence::MoveToNextChar,
                                              QKeySequence::MoveToPreviousChar,
                                              QKeySequence::MoveToNextWord,
                                              QKeySequence::MoveToPreviousWord,
                                              QKeySequence::MoveToNextLine,
                                              QKeySequence::MoveToPreviousLine,
                                              QKeySequence::MoveToNextPage,
                                              QKeySequence::MoveToPreviousPage,
                                              QKeySequence::MoveToStartOfLine,
                                              QKeySequence::MoveToEndOfLine,
                                              QKeySequence::MoveToStartOfBlock,
                                              QKeySequence::MoveToEndOfBlock,
                                              QKeySequence::MoveToStartOfDocument,
                                              QKeySequence::MoveToEndOfDocument,
                                              QKeySequence::SelectNextChar,
                                              QKeySequence::SelectPreviousChar,
                                              QKeySequence::SelectNextWord,
                                              QKeySequence::SelectPreviousWord,
                                              QKeySequence::SelectNextLine,
                                              QKeySequence::SelectPreviousLine,
                                              QKeySequence::SelectNextPage,
                                              QKeySequence::SelectPreviousPage,
                                              QKeySequence::SelectStartOfLine,
                                              QKeySequence::SelectEndOfLine,
                                              QKeySequence::SelectStartOfBlock,
                                              QKeySequence::SelectEndOfBlock,
                                              QKeySequence::SelectStartOfDocument,
                                              QKeySequence::SelectEndOfDocument})
        keys += QKeySequence::keyBindings(k);
    // Typing in the fields, and Tab between them.
    for (const char* typed : {"Return", "Enter", "Tab", "Shift+Tab", "Space", "Home", "End", "Del", "Backspace"})
        keys += QKeySequence(QString::fromLatin1(typed));
    // The plain keys below cover typing, Enter, and moving between fields, which some platforms
    // leave out of the standard bindings.
    return keys;
}

// The Tab order of the filter window, from its first stop.
const QStringList kFilterTabOrder
    = QStringLiteral("EdtWaarde02 CmbxVerg02 CmbxVeld02 CmbxAndOr01 EdtWaarde01 CmbxVerg01 "
                     "CmbxVeld01 EdtWaarde03 CmbxVerg03 CmbxVeld03 CmbxAndOr02 CmbxAndOr03 "
                     "EdtWaarde05 CmbxVerg05 CmbxVeld05 CmbxAndOr04 EdtWaarde04 CmbxVerg04 "
                     "CmbxVeld04 EdtWaarde06 CmbxVerg06 CmbxVeld06 CmbxAndOr05 EdtWaarde08 "
                     "CmbxVerg08 CmbxVeld08 CmbxAndOr07 EdtWaarde07 CmbxVerg07 CmbxVeld07 "
                     "EdtWaarde09 CmbxVerg09 CmbxVeld09 CmbxAndOr08 CmbxAndOr06 MemoSql "
                     "CmbxSort1 CmbxSort2 CmbxSort3 CmbxSort4 CmbxSort5 EdtWaarde10 "
                     "CmbxVerg10 CmbxVeld10 CmbxAndOr09 EdtWaarde12 CmbxVerg12 CmbxVeld12 "
                     "CmbxAndOr11 EdtWaarde11 CmbxVerg11 CmbxVeld11 CmbxAndOr10 CmbAscDesc1 "
                     "CmbAscDesc2 CmbAscDesc4 CmbAscDesc3 CmbAscDesc5")
          .split(u' ');

} // namespace

// Each test builds its own TempDatabase and ProgramFixture, so no records or open windows carry
// from one test to the next. The windows are reached through the browser(), editor() and filter()
// accessors.
class KeysTest : public ProgramTestCase {
    Q_OBJECT

private:
    // Runs act on window with the focus in control: on the browser as it
    // is, on the editor opened with Mutate on the first row, on the filter
    // opened with its button. A window that act leaves open is closed.
    static void inWindow(ProgramFixture& program, const QString& window, const QString& control,
                         const std::function<void(QWidget*)>& act)
    {
        // The window must be active before setFocus, because QApplication::focusWidget reports
        // focus only inside the active window. A QVERIFY inside this lambda returns only from the
        // lambda, so act is skipped but the failure is still recorded.
        const auto run = [&](QWidget* w) {
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto* c = w->findChild<QWidget*>(control);
            // The failure message names the control that was not found.
            QVERIFY2(c, qPrintable(control));
            c->setFocus(Qt::OtherFocusReason);
            // Confirms the focus really arrived, since a hidden or disabled control refuses it and
            // the keys would then go elsewhere.
            QCOMPARE(focusName(), control);
            act(w);
        };
        // Rejects the dialog only when act left it open, for example when Ctrl+S or Ctrl+Return
        // has not already closed it.
        const auto closing = [run](QDialog* d) {
            run(d);
            if (d->isVisible())
                d->reject();
        };
        // Any name other than "browser" or "editor" goes to the filter branch.
        if (window == QLatin1String("browser")) {
            run(browser());
        } else if (window == QLatin1String("editor")) {
            // The handler is queued before the button is pressed because the window opens, and
            // runs its modal loop, during the press.
            program.modal.push(closing);
            press(browser()->SpdBtnMuteren);
        } else {
            program.modal.push(closing);
            press(browser()->SpdBtnFilter);
        }
    }

    // Key presses go to the active window's focus widget, so each keyboard test first waits until
    // the browser is active.
    static void showBrowser()
    {
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
    }

private slots:
    // Each key presses its button, once, and no other, wherever the focus
    // is in the button's window; Enter in the search box searches and Enter
    // in the grid opens its row.
    void keyPressesItsButton_data()
    {
        // One row per key and starting control. Every key is tried from at least two controls of
        // its window, so a key bound to only one widget fails one of its rows.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("button");
        QTest::newRow("New from the grid") << "browser"
                                           << "DBGrid1"
                                           << "Ctrl+N"
                                           << "SpeedBtnNieuwRec";
        QTest::newRow("New from the search box") << "browser"
                                                 << "EdtZoek"
                                                 << "Ctrl+N"
                                                 << "SpeedBtnNieuwRec";
        QTest::newRow("Mutate from the grid") << "browser"
                                              << "DBGrid1"
                                              << "Ctrl+O"
                                              << "SpdBtnMuteren";
        QTest::newRow("Mutate from the count box") << "browser"
                                                   << "EdtAantFilt"
                                                   << "Ctrl+O"
                                                   << "SpdBtnMuteren";
        QTest::newRow("Search from the search box") << "browser"
                                                    << "EdtZoek"
                                                    << "F3"
                                                    << "SpdBtnZoek";
        QTest::newRow("Search from the grid") << "browser"
                                              << "DBGrid1"
                                              << "F3"
                                              << "SpdBtnZoek";
        QTest::newRow("Filter from the search box") << "browser"
                                                    << "EdtZoek"
                                                    << "Ctrl+Shift+F"
                                                    << "SpdBtnFilter";
        QTest::newRow("Filter from the grid") << "browser"
                                              << "DBGrid1"
                                              << "Ctrl+Shift+F"
                                              << "SpdBtnFilter";
        QTest::newRow("Close Program from the grid") << "browser"
                                                     << "DBGrid1"
                                                     << "Ctrl+Q"
                                                     << "SpdBtnHoofdmenu";
        QTest::newRow("Close Program from the search box") << "browser"
                                                           << "EdtZoek"
                                                           << "Ctrl+Q"
                                                           << "SpdBtnHoofdmenu";
        // Esc is tried from inside an edit field as well, because a field could swallow it before
        // it reaches the window's key.
        QTest::newRow("Show all from the search box") << "browser"
                                                      << "EdtZoek"
                                                      << "Esc"
                                                      << "SpdBtnAlles";
        QTest::newRow("Show all from the grid") << "browser"
                                                << "DBGrid1"
                                                << "Esc"
                                                << "SpdBtnAlles";
        QTest::newRow("Reload from the grid") << "browser"
                                              << "DBGrid1"
                                              << "F5"
                                              << "SpdBtnHerladen";
        QTest::newRow("Reload from the Id box") << "browser"
                                                << "EdtGaNaar"
                                                << "F5"
                                                << "SpdBtnHerladen";
        // Editor rows are run in the editor that inWindow opens with Mutate on the first row.
        QTest::newRow("Update from the keywords") << "editor"
                                                  << "EdtSteekweoorden"
                                                  << "Ctrl+S"
                                                  << "SpdBtnWijzigen";
        QTest::newRow("Update from the notes") << "editor"
                                               << "RdtAantek"
                                               << "Ctrl+S"
                                               << "SpdBtnWijzigen";
        QTest::newRow("Insert from the Id") << "editor"
                                            << "EdtId"
                                            << "Ctrl+Shift+S"
                                            << "SpdBtnNieuwRec";
        QTest::newRow("Insert from the notes") << "editor"
                                               << "RdtAantek"
                                               << "Ctrl+Shift+S"
                                               << "SpdBtnNieuwRec";
        QTest::newRow("Delete from the stamp") << "editor"
                                               << "EdtStamp"
                                               << "Ctrl+D"
                                               << "SpdBtnVerwijderRec";
        QTest::newRow("Delete from the notes") << "editor"
                                               << "RdtAantek"
                                               << "Ctrl+D"
                                               << "SpdBtnVerwijderRec";
        // Filter rows are run in the filter that inWindow opens with its button.
        QTest::newRow("SQL SHOW from the first value") << "filter"
                                                       << "EdtWaarde02"
                                                       << "F5"
                                                       << "SpdBtnSqlTonen";
        QTest::newRow("SQL SHOW from a field list") << "filter"
                                                    << "CmbxVeld01"
                                                    << "F5"
                                                    << "SpdBtnSqlTonen";
        QTest::newRow("SQL EXECUTE from the memo") << "filter"
                                                   << "MemoSql"
                                                   << "Ctrl+Return"
                                                   << "SpdBtnSqlUitvoeren";
        QTest::newRow("SQL EXECUTE from a value") << "filter"
                                                  << "EdtWaarde01"
                                                  << "Ctrl+Return"
                                                  << "SpdBtnSqlUitvoeren";
        // The keypad Enter carries the keypad modifier, so it is a different key sequence from
        // Ctrl+Return and needs its own binding.
        QTest::newRow("SQL EXECUTE by the keypad's Enter") << "filter"
                                                           << "CmbAscDesc5"
                                                           << "Ctrl+Num+Enter"
                                                           << "SpdBtnSqlUitvoeren";
    }
    void keyPressesItsButton()
    {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(QString, key);
        QFETCH(QString, button);
        // Two records, so the grid has rows and Mutate has a first row to open.
        TempDatabase db;
        db.insert({QStringLiteral("alpha"), {}, {}});
        db.insert({QStringLiteral("beta"), {}, {}});
        ProgramFixture program(db);
        program.start();
        showBrowser();
        // New, Mutate and Filter open a window: it is closed again.
        const QStringList opening{"SpeedBtnNieuwRec", "SpdBtnMuteren", "SpdBtnFilter"};
        // When a browser key opens a window, this handler closes it again. For the editor and
        // filter rows, inWindow's own handler does the closing.
        if (window == QLatin1String("browser") && opening.contains(button))
            program.modal.push([](QDialog* d) { d->reject(); });
        // Delete asks first; answered No, the record stays.
        if (button == QLatin1String("SpdBtnVerwijderRec"))
            program.boxes.expectQuestion(QStringLiteral("Delete record 1, \"alpha\"?\rIt cannot be brought back."),
                                         false);
        // Filled inside the window and compared after it closes, so a failed comparison cannot
        // leave a modal window open.
        QStringList clicked;
        inWindow(program, window, focus, [&](QWidget* w) {
            // Show is pressed before the spy exists, so its click is not counted and Execute has a
            // statement in the memo.
            if (button == QLatin1String("SpdBtnSqlUitvoeren"))
                press(filter()->SpdBtnSqlTonen); // a statement to execute
            // Built on the window the key is pressed in, so only that window's buttons are
            // counted.
            const Clicks clicks(w);
            press(key);
            clicked = clicks.clicked();
        });
        // Exactly one entry with a count of 1: a key bound twice would give "=2", and a wrong or
        // extra button would add an entry.
        QCOMPARE(clicked, QStringList{button + QStringLiteral("=1")});
        EDITOR_VERIFY_SCRIPT(program);
        // Hidden so the browser is no longer shown once the test ends.
        browser()->hide();
    }

    // The keys that edit text do so in every kind of field, and press no button.
    void editingKeysStayWithTheFields_data()
    {
        // Each row sets the field to "before", presses the steps from the end of the text, and
        // expects "after".
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("after");
        // The cursor starts at the end, so Backspace removes the last character, "d".
        QTest::newRow("Backspace") << "editor"
                                   << "EdtSteekweoorden"
                                   << "ab cd" << QStringList{"Backspace"} << "ab c";
        QTest::newRow("Home, Delete") << "editor"
                                      << "EdtSteekweoorden"
                                      << "ab cd" << QStringList{"Home", "Del"} << "b cd";
        // Ctrl+Backspace deletes the word before the cursor, so "cd" goes and the space stays.
        QTest::newRow("Ctrl+Backspace") << "editor"
                                        << "EdtSteekweoorden"
                                        << "ab cd" << QStringList{"Ctrl+Backspace"} << "ab ";
        // Ctrl+Left moves to the start of "cd", and Ctrl+Del deletes from there to the word's end.
        QTest::newRow("Ctrl+Left, Ctrl+Delete") << "editor"
                                                << "EdtSteekweoorden"
                                                << "ab cd" << QStringList{"Ctrl+Left", "Ctrl+Del"} << "ab ";
        // Ctrl+X empties the field and puts "ab cd" on the clipboard; two pastes give it twice.
        QTest::newRow("cut and paste twice")
            << "editor"
            << "EdtSteekweoorden"
            << "ab cd" << QStringList{"Ctrl+A", "Ctrl+X", "Ctrl+V", "Ctrl+V"} << "ab cdab cd";
        // The expected text is the text before typing, so one Ctrl+Z must undo both typed
        // characters.
        QTest::newRow("typing undone") << "editor"
                                       << "EdtSteekweoorden"
                                       << "ab cd" << QStringList{"=xy", "Ctrl+Z"} << "ab cd";
        // The expectation shows that a line break in the notes reads back as "\r\n", while the
        // memo at row "Enter in the memo" reads back "\n".
        QTest::newRow("Enter in the notes") << "editor"
                                            << "RdtAantek"
                                            << "ab" << QStringList{"Return", "=c"} << "ab\r\nc";
        QTest::newRow("keypad Enter in the notes") << "editor"
                                                   << "RdtAantek"
                                                   << "ab" << QStringList{"Num+Enter", "=c"} << "ab\r\nc";
        // From the end, Home goes to the start of the last line, so Del removes "c" and leaves the
        // first line as it is.
        QTest::newRow("Home, Delete in the notes") << "editor"
                                                   << "RdtAantek"
                                                   << "ab\r\ncd" << QStringList{"Home", "Del"} << "ab\r\nd";
        QTest::newRow("select all, delete in the notes") << "editor"
                                                         << "RdtAantek"
                                                         << "ab\r\ncd" << QStringList{"Ctrl+A", "Del"} << "";
        // End clears the selection, so the paste appends the copied "ab" instead of replacing the
        // text.
        QTest::newRow("copy and paste in the search box")
            << "browser"
            << "EdtZoek"
            << "ab" << QStringList{"Ctrl+A", "Ctrl+C", "End", "Ctrl+V"} << "abab";
        QTest::newRow("Enter in the memo") << "filter"
                                           << "MemoSql"
                                           << "ab" << QStringList{"Return", "=c"} << "ab\nc";
        // Ctrl+Home goes to the start of the whole memo rather than the current line, so "a" is
        // deleted.
        QTest::newRow("Ctrl+Home in the memo") << "filter"
                                               << "MemoSql"
                                               << "ab\ncd" << QStringList{"Ctrl+Home", "Del"} << "b\ncd";
        // From the end, Ctrl+Left goes to the start of "cd", and Backspace removes the space
        // before it.
        QTest::newRow("a value") << "filter"
                                 << "EdtWaarde01"
                                 << "ab cd" << QStringList{"Ctrl+Left", "Backspace"} << "abcd";
    }
    void editingKeysStayWithTheFields()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(QString, before);
        QFETCH(QStringList, steps);
        QFETCH(QString, after);
        TempDatabase db;
        db.insert({QStringLiteral("alpha"), {}, {}});
        ProgramFixture program(db);
        program.start();
        showBrowser();
        QString edited;
        QStringList clicked;
        inWindow(program, window, field, [&](QWidget* w) {
            // inWindow has already put the focus on the row's field, so the focus widget is that
            // field.
            QWidget* f = QApplication::focusWidget();
            setTextOf(f, before);
            // Moves a plain-text cursor to the end, so each row's steps start after the last
            // character, as they do in a line edit after setText.
            if (auto* notes = qobject_cast<QPlainTextEdit*>(f))
                notes->moveCursor(QTextCursor::End);
            // Created after the text is set, so only the row's steps can count as clicks.
            const Clicks clicks(w);
            press(steps);
            edited = textOf(f);
            clicked = clicks.clicked();
        });
        QCOMPARE(edited, after);
        // No key of the row may press any button of the window.
        QCOMPARE(clicked, QStringList());
        browser()->hide();
    }

    // No button takes a key that editing text needs, and no two take one key.
    void noButtonTakesAnEditingKey()
    {
        // Only key bindings are read, so an empty database is enough and no window needs to be
        // shown.
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        const QList<QKeySequence> editing = editingKeys();
        QStringList problems;
        for (const QString name : {"browser", "editor", "filter"}) {
            QList<QKeySequence> taken;
            // Takes every QShortcut under the window, including the shortcuts owned by its
            // buttons.
            for (const QShortcut* s : ProgramFixture::window(name)->findChildren<QShortcut*>()) {
                for (const QKeySequence& key : s->keys()) {
                    if (editing.contains(key))
                        problems << QStringLiteral("%1 takes %2").arg(name, key.toString());
                    // The taken keys are kept per window, so the same key may appear in two
                    // different windows.
                    if (taken.contains(key))
                        problems << QStringLiteral("%1 gives %2 twice").arg(name, key.toString());
                    taken << key;
                }
            }
            // A window with no keys at all is reported, so the checks above cannot pass on an
            // empty search.
            if (taken.isEmpty())
                problems << QStringLiteral("%1 has no keys").arg(name);
        }
        // Every problem is gathered first and reported in a single failure message.
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // The README's keys table lists the key map: each row's first key is the
    // first usual key of an action of that window, and each action has its row.
    void theReadmesKeysTableIsTheKeyMap()
    {
        // The README path is built in through the KAMPELO_README macro.
        QFile readme(QStringLiteral(KAMPELO_README));
        QVERIFY2(readme.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(readme.fileName()));
        // Text mode turns CR LF into LF, so splitting on '\n' leaves no stray '\r' on the lines.
        const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
        // The heading must match "## Keys" exactly; the section runs until the next "## " heading
        // or the end of the file.
        const qsizetype start = lines.indexOf(QStringLiteral("## Keys"));
        QVERIFY(start >= 0);
        QStringList inReadme;
        for (qsizetype i = start + 1; i < lines.size() && !lines[i].startsWith(QStringLiteral("## ")); ++i) {
            // A row such as "| browser | Ctrl+N | New |" splits into an empty first cell, then
            // window, keys and action. At least four cells are needed for cells[2] to be present,
            // and the header and separator rows are skipped.
            const QStringList cells = lines[i].split(u'|');
            if (!lines[i].startsWith(u'|') || cells.size() < 4 || cells[1].trimmed() == QLatin1String("window")
                || cells[1].startsWith(QStringLiteral("---")))
                continue;
            // The first key of the row: up to a comma, a remark in brackets or an "or".
            static const QRegularExpression end(QStringLiteral(",| \\(| or "));
            const QString keys = cells[2].trimmed();
            // For "Ctrl+Enter or Ctrl+Num+Enter" the cut is at " or ", giving "Ctrl+Enter"; for
            // "F5 (reload)" it is at " (", giving "F5". With no match, the whole cell is used.
            const qsizetype cut = keys.indexOf(end);
            inReadme << cells[1].trimmed() + QStringLiteral(": ") + (cut < 0 ? keys : keys.left(cut)).trimmed();
        }
        QStringList inMap;
        for (const Shortcuts::Entry& e : Shortcuts::map()) {
            // Only the first usual key of each action is compared, spelled in PortableText as the
            // README's keys are.
            QString key = e.usual.first().toString(QKeySequence::PortableText);
            // The README writes Enter for the main Return key, so "Ctrl+Return" is compared as
            // "Ctrl+Enter".
            key.replace(QStringLiteral("Return"), QStringLiteral("Enter"));
            inMap << e.window + QStringLiteral(": ") + key;
        }
        // Sorting ignores the order of the rows, but a missing, extra or repeated row still
        // changes the lists.
        inReadme.sort();
        inMap.sort();
        QCOMPARE(inReadme, inMap);
    }

    // No window has a key twice (a key of every window counts in each), and
    // no key is one that the desktop gives another meaning: another standard
    // action's here, or Ctrl+G, which is Find Next on some desktops.
    void noKeyTwiceInAWindowNorAnotherMeaningOfTheDesktops()
    {
        // The meta enum allows a loop over every standard key of the running platform.
        const QMetaEnum standards = QMetaEnum::fromType<QKeySequence::StandardKey>();
        const QKeySequence findNextElsewhere(Qt::CTRL | Qt::Key_G);
        QStringList problems;
        // Only the key map is read here, so no fixture is built and the two windows not opened
        // elsewhere in this file are covered too.
        for (const QString window : {"browser", "editor", "filter", "history", "deleted records"}) {
            QList<QKeySequence> taken;
            for (const Shortcuts::Entry& e : Shortcuts::map()) {
                // Entries for "all" count in every window, so an "all" key clashes with each
                // window's own keys.
                if (e.window != window && e.window != QLatin1String("all"))
                    continue;
                // Checks every key the action is bound to, not only the first usual one that the
                // README test compares.
                for (const QKeySequence& key : Shortcuts::keys(e.action)) {
                    const QString name = QStringLiteral("%1's %2").arg(window, key.toString());
                    if (taken.contains(key))
                        problems << name + QStringLiteral(" is bound twice");
                    taken << key;
                    // Ctrl+G is allowed only for an action that is itself the standard Find Next.
                    if (key == findNextElsewhere && e.standard != QKeySequence::FindNext)
                        problems << name + QStringLiteral(" is Find Next on some desktops");
                    // Any standard key other than the entry's own that the desktop binds to this
                    // key is a clash. UnknownKey is skipped because it names no action.
                    for (int i = 0; i < standards.keyCount(); ++i) {
                        const auto standard = QKeySequence::StandardKey(standards.value(i));
                        if (standard != e.standard && standard != QKeySequence::UnknownKey
                            && QKeySequence::keyBindings(standard).contains(key))
                            problems << name + QStringLiteral(" is the desktop's ") + standards.key(i);
                    }
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // Every key that a window binds is one of the key map's for that window.
    void everyBoundKeyIsInTheKeyMap()
    {
        // Unlike the check before, this one inspects the windows as built, so the fixture must be
        // started.
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        QStringList problems;
        for (const QString window : {"browser", "editor", "filter", "history", "deleted records"}) {
            QList<QKeySequence> mapped;
            for (const Shortcuts::Entry& e : Shortcuts::map()) {
                // Every key of an action for this window or for "all" counts as mapped.
                if (e.window == window || e.window == QLatin1String("all"))
                    mapped += Shortcuts::keys(e.action);
            }
            // Only one direction is checked: each bound key must be in the map, but a mapped key
            // does not have to be bound here.
            for (const QShortcut* s : ProgramFixture::window(window)->findChildren<QShortcut*>()) {
                for (const QKeySequence& key : s->keys()) {
                    if (!mapped.contains(key))
                        problems << QStringLiteral("%1 binds %2 outside the key map").arg(window, key.toString());
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // Every button says what it does and names its key in its tooltip, and
    // assistive tools read that tooltip as its description; every button
    // with a key of its own is pressed by the key it names.
    void buttonsNameTheirKeys()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        QStringList problems;
        for (const QString name : {"browser", "editor", "filter"}) {
            for (QAbstractButton* b : ProgramFixture::window(name)->findChildren<QAbstractButton*>()) {
                // The window's own buttons, not the page control's scroll arrows.
                if (!qobject_cast<SpeedButton*>(b) && !qobject_cast<QPushButton*>(b))
                    continue;
                const QString tip = b->toolTip();
                // Assistive tools read the accessible description, so it must equal the tooltip
                // text exactly.
                const QString description = QAccessible::queryAccessibleInterface(b)->text(QAccessible::Description);
                if (description != tip)
                    problems << QStringLiteral("%1 is described \"%2\", its tooltip is \"%3\"")
                                    .arg(b->objectName(), description, tip);
                // A shortcut owned by the button is its child; without one, the button has no key
                // of its own.
                const QShortcut* own = b->findChild<QShortcut*>();
                // NativeText is how the platform shows a key to the user, so the tooltip must
                // spell it the same way.
                const QString key = own ? own->key().toString(QKeySequence::NativeText) : QString();
                // With its own key, the tooltip must end with that key in brackets, as "New record
                // (Ctrl+N)". Without one, it must still end with a closing bracket.
                if (own ? !tip.endsWith(QStringLiteral(" (%1)").arg(key)) : !tip.endsWith(u')'))
                    problems << QStringLiteral("%1's tooltip \"%2\" names no key %3").arg(b->objectName(), tip, key);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
        // Spot checks of exact text, which the general rule above cannot catch.
        QCOMPARE(browser()->SpeedBtnNieuwRec->toolTip(), QStringLiteral("New record (Ctrl+N)"));
        // These two buttons must carry the same tooltip, action and key alike.
        QCOMPARE(browser()->SpdBtnAantRecs->toolTip(), browser()->SpdBtnZoek->toolTip());
        QCOMPARE(editor()->BitBtnCancel->toolTip(), QStringLiteral("Close without saving (Esc)"));
    }

    // Every edit, list and memo has a name of its own in its window, from
    // the label beside it or, where none names it, from its place.
    void everyFieldHasAName_data()
    {
        // Fields with a label beside them take the label's text. The others get a name built from
        // their row or place.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::newRow("search box") << "browser"
                                    << "EdtZoek"
                                    << "Search text";
        QTest::newRow("count box") << "browser"
                                   << "EdtAantFilt"
                                   << "Number of records in filter";
        QTest::newRow("grid") << "browser"
                              << "DBGrid1"
                              << "Records";
        QTest::newRow("Id, by its label") << "editor"
                                          << "EdtId"
                                          << "Id";
        QTest::newRow("keywords, by their label") << "editor"
                                                  << "EdtSteekweoorden"
                                                  << "Steekweoorden";
        QTest::newRow("notes, by their label") << "editor"
                                               << "RdtAantek"
                                               << "Aantek";
        QTest::newRow("stamp, by its label") << "editor"
                                             << "EdtStamp"
                                             << "Stamp";
        QTest::newRow("a condition's value") << "filter"
                                             << "EdtWaarde03"
                                             << "Condition 3, value";
        QTest::newRow("a condition's field") << "filter"
                                             << "CmbxVeld12"
                                             << "Condition 12, field";
        QTest::newRow("a condition's comparison") << "filter"
                                                  << "CmbxVerg01"
                                                  << "Condition 1, comparison";
        // The expected names put connector n before condition n + 1, so CmbxAndOr04 belongs to
        // condition 5.
        QTest::newRow("the connector before row 5") << "filter"
                                                    << "CmbxAndOr04"
                                                    << "Condition 5, and or or";
        QTest::newRow("a sort direction") << "filter"
                                          << "CmbAscDesc2"
                                          << "Sort key 2, ascending or descending";
        QTest::newRow("the memo") << "filter"
                                  << "MemoSql"
                                  << "SQL statement";
    }
    void everyFieldHasAName()
    {
        QFETCH(QString, window);
        QFETCH(QString, field);
        QFETCH(QString, name);
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        QWidget* w = ProgramFixture::window(window);
        // Reads the name that assistive tools get for the row's field.
        QCOMPARE(QAccessible::queryAccessibleInterface(w->findChild<QWidget*>(field))->text(QAccessible::Name), name);

        // And every other field of the window has a name, none the same.
        QMap<QString, QString> names;
        QStringList problems;
        // Searches every descendant, so fields inside pages and panels are checked too.
        for (QWidget* f : w->findChildren<QWidget*>()) {
            const bool isField = qobject_cast<QLineEdit*>(f) || qobject_cast<QPlainTextEdit*>(f)
                || qobject_cast<QComboBox*>(f) || qobject_cast<DBGrid*>(f);
            // Only edits, plain-text memos, combo boxes and the grid that have an object name are
            // checked.
            if (!isField || f->objectName().isEmpty())
                continue;
            const QString n = QAccessible::queryAccessibleInterface(f)->text(QAccessible::Name);
            if (n.isEmpty())
                problems << f->objectName() + QStringLiteral(" has no name");
            else if (names.contains(n))
                problems << QStringLiteral("%1 and %2 are both \"%3\"").arg(names.value(n), f->objectName(), n);
            // A later field with the same name replaces the earlier one in the map, so a third
            // duplicate is reported against the second.
            names.insert(n, f->objectName());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // A whole change without the mouse: Ctrl+F, the search text over the
    // old one, Enter; back to the grid, Enter on the row; in the editor Tab
    // to the keywords and the notes, type, Ctrl+S.
    void wholeChangeByKeyboard()
    {
        TempDatabase db;
        db.insert({QStringLiteral("alpha"), {}, {}});
        // Beta starts with notes and an old stamp, so the test can show the notes kept and
        // extended and the stamp renewed.
        db.insert({QStringLiteral("beta"), QStringLiteral("old"), QStringLiteral("20240101_000000")});
        db.insert({QStringLiteral("gamma"), {}, {}});
        // Fixes the time, so the saved stamp is known: 2024-06-01T13:14:15 becomes
        // "20240601_131415" in the expected record.
        const FixedClock clock(at("2024-06-01T13:14:15"));
        ProgramFixture program(db);
        program.start();
        // Set before the browser shows, so Ctrl+F must select the old text for the typing to
        // replace it.
        browser()->EdtZoek->setText(QStringLiteral("earlier search"));
        showBrowser();
        // The browser opens with the focus in the grid.
        QCOMPARE(focusName(), QStringLiteral("DBGrid1"));

        press("Ctrl+F");
        QCOMPARE(focusName(), QStringLiteral("EdtZoek"));
        // The whole earlier search is selected, so the typed "bet" replaces it.
        QCOMPARE(browser()->EdtZoek->selectedText(), QStringLiteral("earlier search"));
        press({"=bet", "Return"});
        // Grid rows read as "id|keywords"; only beta matches "bet".
        QCOMPARE(gridRows(), QStringList{"2|beta"});
        // Shift+Tab from the search box lands on the grid.
        press("Shift+Tab");
        QCOMPARE(focusName(), QStringLiteral("DBGrid1"));

        QStringList walked;
        // Queued before Return opens the editor, since the editor opens during the press.
        program.modal.push([&](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            // The editor opens in the keywords.
            walked << focusName();
            // Ctrl+A selects the old keywords so the typing replaces them; Tab then moves to the
            // notes.
            press({"Ctrl+A", "=beta two", "Tab"});
            walked << focusName();
            // Ctrl+End puts the new line after "old", and Ctrl+S saves and closes the editor.
            press({"Ctrl+End", "Return", "=new line", "Ctrl+S"});
        });
        press("Return");
        QCOMPARE(walked, (QStringList{"EdtSteekweoorden", "RdtAantek"}));
        QVERIFY(!editor()->isVisible());
        // Records read as "id|keywords|notes|stamp", with "<NULL>" for an empty column. The saved
        // notes keep "\r\n", and the rows that were not edited keep no stamp.
        QCOMPARE(db.records(),
                 (QStringList{"1|alpha|<NULL>|<NULL>", "2|beta two|old\r\nnew line|20240601_131415",
                              "3|gamma|<NULL>|<NULL>"}));
        // After the save, the grid lists all three rows again, not only the search's match.
        QCOMPARE(gridRows(), (QStringList{"1|alpha", "2|beta two", "3|gamma"}));
        EDITOR_VERIFY_SCRIPT(program);
        browser()->hide();
    }

    // A whole filter without the mouse: Ctrl+Shift+F; Tab walks every
    // control in the window's order and round again; a condition built in
    // the first row with the keys of the lists; F5 shows the statement and
    // Ctrl+Return runs it.
    void wholeFilterByKeyboard()
    {
        TempDatabase db;
        db.insert({QStringLiteral("alpha"), {}, {}});
        db.insert({QStringLiteral("beta"), {}, {}});
        db.insert({QStringLiteral("gamma"), {}, {}});
        ProgramFixture program(db);
        program.start();
        showBrowser();

        QStringList walked;
        QString shown;
        program.modal.push([&](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            // The loop reads the focus one more time than there are stops, so it goes once round
            // the window and back to the first stop. Its last Tab leaves the focus on stop 1.
            for (qsizetype i = 0; i <= kFilterTabOrder.size(); ++i) {
                walked << focusName();
                press("Tab");
            }
            // Three more Tabs reach stop 4 of the order, EdtWaarde01.
            press({"Tab", "Tab", "Tab"});
            QCOMPARE(focusName(), QStringLiteral("EdtWaarde01"));
            // Types the value, then Tab to the comparison list and Tab to the field list, each
            // moved with Down. The checks that follow fix the results.
            press({"=beta", "Tab", "Down", "Down", "Tab", "Down", "Down", "Down"});
            QCOMPARE(filter()->CmbxVerg01->currentIndex(), 1); // Equal
            QCOMPARE(filter()->CmbxVeld01->currentText(), "Steekweoorden");
            // F5 writes the statement into the memo, where it is read before the window closes.
            press("F5");
            shown = filter()->MemoSql->toPlainText();
            // Ctrl+Return runs the statement and closes the filter.
            press("Ctrl+Return");
        });
        // The handler above is already queued, so it runs when this key opens the filter.
        press("Ctrl+Shift+F");
        // The walk must be one full lap of the order and then the first stop again.
        QCOMPARE(walked, kFilterTabOrder + QStringList{kFilterTabOrder.first()});
        // The statement must hold the chosen field and the typed value in quotes.
        QVERIFY2(shown.contains(QStringLiteral("Steekweoorden")) && shown.contains(QStringLiteral("'beta'")),
                 qPrintable(shown));
        QVERIFY(!filter()->isVisible());
        QCOMPARE(gridRows(), QStringList{"2|beta"});
        // The count box shows how many records the filter left.
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("1"));
        EDITOR_VERIFY_SCRIPT(program);
        browser()->hide();
    }
};

// Creates the application object and runs every private slot, with each _data slot feeding its
// test. The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(KeysTest)
#include "KeysTest.moc"
