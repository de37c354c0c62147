#pragma once

// Drives the record editor as its user does: opens it from the browser window
// with New or Mutate, acts on it while it is shown, and reads back the table.

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/FieldTable.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/Clock.h"
#include "toolkit/DBGrid.h"
#include "toolkit/NotesField.h"
#include "toolkit/SpeedButton.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <optional>

namespace EditorDriving {

using Editor = TKampelorivandra_tab1RecordF1;
using Action = std::function<void(Editor*)>;

inline Editor* editor()
{
    return Kampelorivandra_tab1RecordF1;
}

inline TKampelorivandra_tab1TableF1* browser()
{
    return Kampelorivandra_tab1TableF1;
}

inline FieldTable& fields()
{
    return browser()->Veldgegevens;
}

// Column 31 or 32 of field rows 1 to 4.
inline QStringList column(int col)
{
    QStringList out;
    for (int i = 1; i <= 4; ++i)
        out << fields().cell(i, col);
    return out;
}

inline void press(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// New in the browser; action runs on the shown editor and must close it.
inline void openNew(ProgramFixture& program, Action action)
{
    program.modal.push([action](QDialog*) { action(editor()); });
    press(browser()->SpeedBtnNieuwRec);
}

// Mutate in the browser on grid row row; action runs on the shown editor.
inline void openMutate(ProgramFixture& program, int row, Action action)
{
    browser()->DBGrid1->selectRow(row);
    program.modal.push([action](QDialog*) { action(editor()); });
    press(browser()->SpdBtnMuteren);
}

// Puts the caret at the start of paragraph of the notes and double-clicks there.
inline void doubleClickParagraph(NotesField* notes, int paragraph)
{
    QTextCursor c(notes->document()->findBlockByNumber(paragraph));
    notes->setTextCursor(c);
    const QPoint at = notes->cursorRect(c).center() + QPoint(2, 0);
    QTest::mouseDClick(notes->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// A stored value for TempDatabase::insert: "<NULL>" stands for NULL.
inline std::optional<QString> nullable(const QString& s)
{
    return s == QLatin1String("<NULL>") ? std::nullopt : std::optional(s);
}

// Fills the editor's two typed fields.
inline void type(Editor* e, const QString& keywords, const QString& notes)
{
    e->EdtSteekweoorden->setText(keywords);
    e->RdtAantek->setText(notes);
}

// The records of the file, each as "Id|Steekweoorden|Aantek|Stamp", NULL as "<NULL>".
inline QStringList records(TempDatabase& db)
{
    QStringList out;
    for (const QStringList& row :
         db.rows(QStringLiteral("SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1 ORDER BY Id")))
        out << row.join(u'|');
    return out;
}

// The browser grid's rows as "Id|Steekweoorden" texts, in grid order.
inline QStringList gridRows()
{
    return ProgramFixture::gridRows();
}

// The Id of the browser grid's current row, as the grid shows it; empty when it has none.
inline QString currentGridId()
{
    return gridRows().value(browser()->DBGrid1->currentIndex().row()).section(u'|', 0, 0);
}

// Whether the browser grid's current row lies wholly within what the grid shows.
inline bool currentRowInView()
{
    DBGrid* grid = browser()->DBGrid1;
    return grid->viewport()->rect().contains(grid->visualRect(grid->currentIndex()));
}

// The next box is the question before a delete, which the user answers with yes.
inline void answerDelete(ProgramFixture& program, bool yes)
{
    program.boxes.expectQuestionContaining(QStringLiteral("Delete record "), yes);
}

// Fixes the program's clock while it lives.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& when)
        : previous_(Clock::setSource([when] { return when; }))
    {
    }
    ~FixedClock() { Clock::setSource(std::move(previous_)); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    // Moves the fixed time on.
    void set(const QDateTime& when)
    {
        Clock::setSource([when] { return when; });
    }

private:
    Clock::Source previous_;
};

inline QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace EditorDriving

// Fails the calling test when a box or a modal showing went other than scripted.
#define EDITOR_VERIFY_SCRIPT(program)                                                                                  \
    do {                                                                                                               \
        QVERIFY2((program).boxes.problems().isEmpty(), qPrintable((program).boxes.problems()));                        \
        QVERIFY2((program).modal.problems().isEmpty(), qPrintable((program).modal.problems()));                        \
    } while (false)
