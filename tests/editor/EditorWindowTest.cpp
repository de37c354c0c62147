// The record editor window driven offscreen on a temporary database: its
// controls, the two ways the browser opens it, the marking of the fields the
// database fills, the capture and its stamp, the validation, Cancel, Escape and
// the frame's close button, and where the focus is when it opens.

#include "tests/editor/EditorDriving.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace EditorDriving;

namespace {

// The base colour of a marked control; marked() also requires readOnly.
const QColor kYellow(255, 255, 0);
// The question asked when Escape or the frame would discard typing after Mutate on record 1. The
// \r separates the question from its explanation.
const QString kDiscardRecord1 = QStringLiteral(
    "Discard your changes to record 1?\rNo keeps the editor open with what you typed; Update or Insert stores it.");

bool marked(QWidget* w)
{
    // readOnly is read as a property so that line edits and the notes are checked alike. A widget
    // without that property reads false and counts as unmarked.
    return w->palette().color(QPalette::Base) == kYellow && w->property("readOnly").toBool();
}

// The names of the editor's four field controls that are marked.
QStringList markedControls()
{
    // Checked in the fixed order Id, keywords, notes, stamp, so every expected list follows that
    // order.
    QStringList out;
    for (QWidget* w : {static_cast<QWidget*>(editor()->EdtId), static_cast<QWidget*>(editor()->EdtSteekweoorden),
                       static_cast<QWidget*>(editor()->RdtAantek), static_cast<QWidget*>(editor()->EdtStamp)})
        if (marked(w))
            out << w->objectName();
    return out;
}

// Pressing Cancel closes the editor without asking, which makes this usable as an Action that ends
// each showing.
void cancel(Editor* e)
{
    press(e->BitBtnCancel);
}

} // namespace

class EditorWindowTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    void windowAndPage()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        // After start the editor already exists but is not shown; the checks read its built state.
        Editor* e = editor();
        QCOMPARE(e->objectName(), QStringLiteral("Kampelorivandra_tab1RecordF1"));
        QCOMPARE(e->windowTitle(), QStringLiteral("Kampelorivandra_tab1RecordF1"));
        QCOMPARE(e->size(), QSize(1456, 674));
        QCOMPARE(e->font().family(), QStringLiteral("Consolas"));
        QCOMPARE(e->font().pixelSize(), 12);
        QVERIFY(e->font().bold());
        QVERIFY(!e->isVisible());

        // The page control fills the whole editor, with the same 1456 by 674 as the window.
        QCOMPARE(e->PageControl1->geometry(), QRect(0, 0, 1456, 674));
        QCOMPARE(e->PageControl1->font().pixelSize(), 15);
        QVERIFY(e->PageControl1->font().bold());
        QCOMPARE(e->PageControl1->count(), 1);
        QCOMPARE(e->PageControl1->currentWidget(), e->TabSheet1);
        QCOMPARE(e->PageControl1->tabText(0), QStringLiteral("TabSheet1"));
        QCOMPARE(e->TabSheet1->objectName(), QStringLiteral("TabSheet1"));

        QCOMPARE(e->RdtAantek->font().pixelSize(), 12);
        QCOMPARE(e->EdtSteekweoorden->font().pixelSize(), 15);
        QCOMPARE(e->RdtAantek->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        // Mcont, where validation writes its verdict, starts empty.
        QCOMPARE(e->Mcont, QString());
    }

    void controlsAsPlaced_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::newRow("LblId") << "LblId" << QRect(3, 18, 16, 18) << "Id";
        QTest::newRow("EdtId") << "EdtId" << QRect(3, 34, 125, 26) << "";
        QTest::newRow("LblSteekweoorden") << "LblSteekweoorden" << QRect(0, 133, 104, 18) << "Steekweoorden";
        QTest::newRow("EdtSteekweoorden") << "EdtSteekweoorden" << QRect(3, 146, 950, 26) << "";
        QTest::newRow("LblAantek") << "LblAantek" << QRect(3, 188, 48, 18) << "Aantek";
        QTest::newRow("RdtAantek") << "RdtAantek" << QRect(3, 208, 953, 329) << "";
        QTest::newRow("LblStamp") << "LblStamp" << QRect(3, 559, 40, 18) << "Stamp";
        QTest::newRow("EdtStamp") << "EdtStamp" << QRect(3, 580, 500, 26) << "";
        // Speed button and Cancel captions carry trailing spaces, which are compared exactly.
        QTest::newRow("SpdBtnNieuwRec") << "SpdBtnNieuwRec" << QRect(799, 0, 154, 22) << "Insert            ";
        QTest::newRow("SpdBtnWijzigen") << "SpdBtnWijzigen" << QRect(799, 25, 154, 22) << "Update            ";
        QTest::newRow("SpdBtnVerwijderRec") << "SpdBtnVerwijderRec" << QRect(799, 53, 154, 22) << "Delete            ";
        QTest::newRow("BitBtnCancel") << "BitBtnCancel" << QRect(799, 81, 154, 25) << "Cancel           ";
        QTest::newRow("Memdoclst") << "Memdoclst" << QRect(632, 292, 300, 200) << "";
        // For the combo the caption is its current text, that is the prompt and not its one item.
        QTest::newRow("CmbDoclst") << "CmbDoclst" << QRect(512, 543, 300, 26) << "Availale documents";
    }
    void controlsAsPlaced()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        auto* control = editor()->findChild<QWidget*>(name);
        QVERIFY(control);
        // Every control sits directly on TabSheet1.
        QCOMPARE(control->parentWidget(), editor()->TabSheet1);
        QCOMPARE(control->geometry(), geometry);
        // The text is read by the kind of control. A control of none of these kinds, such as the
        // memo, leaves it empty, which matches its empty caption.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(control))
            text = l->text();
        else if (auto* s = qobject_cast<SpeedButton*>(control))
            text = s->caption();
        else if (auto* b = qobject_cast<QPushButton*>(control))
            text = b->text();
        else if (auto* c = qobject_cast<QComboBox*>(control))
            text = c->currentText();
        else if (auto* l = qobject_cast<QLineEdit*>(control))
            text = l->text();
        QCOMPARE(text, caption);
    }

    void buttonsKeepOrRefuseTheFocus()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        // The three speed buttons never take the focus, so pressing one leaves the focus where it
        // was.
        for (SpeedButton* b : {editor()->SpdBtnNieuwRec, editor()->SpdBtnWijzigen, editor()->SpdBtnVerwijderRec})
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QPushButton* cancel = editor()->BitBtnCancel;
        // Cancel is neither default nor auto-default, so Enter in a field cannot press it, and Tab
        // skips it.
        QVERIFY(!cancel->autoDefault());
        QVERIFY(!cancel->isDefault());
        QVERIFY(!(cancel->focusPolicy() & Qt::TabFocus));
        QVERIFY(!cancel->icon().isNull());
    }

    void hiddenDocumentList()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        Editor* e = editor();
        // Even while the editor is shown and exposed, the memo and the combo stay hidden.
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
        QVERIFY(!e->Memdoclst->isVisible());
        QVERIFY(!e->CmbDoclst->isVisible());
        e->hide();
        // Both are also left out of the Tab chain, so Tab never lands on a hidden control.
        QVERIFY(!(e->Memdoclst->focusPolicy() & Qt::TabFocus));
        QVERIFY(!(e->CmbDoclst->focusPolicy() & Qt::TabFocus));
        // The memo's text split on LF gives 19 lines, with their trailing spaces and one empty
        // line.
        QCOMPARE(e->Memdoclst->toPlainText().split(u'\n'),
                 (QStringList{
                     "Start document with program from ", "file ", "Associations.", "Good example : Merge with all ",
                     "records ", "=9_documentname.", "             : Merge with one ", "record  ", "=1_documentname.",
                     "Merge with all records: merge with ", "tablename.  ", "Merge with one record : merge with ",
                     "tablename_1.", "", "Available documents in file with ", "name", "tablename_doclst.txt",
                     "(you can add documents to the ", "list)"}));
        QVERIFY(e->CmbDoclst->isEditable());
        // One item, while the edit text shows a different prompt.
        QCOMPARE(e->CmbDoclst->count(), 1);
        QCOMPARE(e->CmbDoclst->itemText(0), QStringLiteral("Available records in tablename_documents_0x"));
        QCOMPARE(e->CmbDoclst->currentText(), QStringLiteral("Availale documents"));
    }

    void tabVisitsTheFourFieldsInOrder()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        Editor* e = editor();
        e->show();
        QVERIFY(QTest::qWaitForWindowActive(e));
        e->EdtId->setFocus();
        QStringList visited;
        // Five Tab presses from EdtId: the four fields in order, then back to EdtId. Cancel and
        // the hidden controls are skipped.
        for (int i = 0; i < 5; ++i) {
            visited << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        e->hide();
        QCOMPARE(visited, (QStringList{"EdtId", "EdtSteekweoorden", "RdtAantek", "EdtStamp", "EdtId"}));
        QCOMPARE(e->RdtAantek->toPlainText(), QString()); // Tab moved on, it typed nothing
    }

    // The fields that the database fills are yellow and refuse typing from the
    // first showing on, whichever way the editor was opened.
    void markedAtEveryShowing_data()
    {
        QTest::addColumn<bool>("mutate");
        QTest::newRow("opened with New") << false;
        QTest::newRow("opened with Mutate") << true;
    }
    void markedAtEveryShowing()
    {
        QFETCH(bool, mutate);
        TempDatabase db;
        // One record, so Mutate has row 0 to open.
        db.insert({QStringLiteral("oak"), {}, QStringLiteral("20240101_000000")});
        ProgramFixture program(db);
        program.start();
        // Before the first showing nothing is marked yet.
        QCOMPARE(markedControls(), QStringList());
        QStringList seen;
        QString typedIntoId;
        const Action action = [&](Editor* e) {
            seen = markedControls();
            e->EdtId->setFocus();
            // Typing a 9 into EdtId checks readOnly through keys. After Mutate it still holds 1;
            // after New it stays empty.
            QTest::keyClicks(e->EdtId, QStringLiteral("9"));
            typedIntoId = e->EdtId->text();
            cancel(e);
        };
        if (mutate)
            openMutate(program, 0, action);
        else
            openNew(program, action);
        // EdtId and EdtStamp are marked on the first showing, whichever way the editor was opened.
        QCOMPARE(seen, (QStringList{"EdtId", "EdtStamp"}));
        QCOMPARE(typedIntoId, mutate ? QStringLiteral("1") : QString());
        // The marking lasts: the next showing finds it as it was.
        openNew(program, [&](Editor* e) {
            seen = markedControls();
            cancel(e);
        });
        QCOMPARE(seen, (QStringList{"EdtId", "EdtStamp"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    void markedWhenTheWindowIsActivated()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        // A WindowActivate event alone, without showing the editor, is enough to mark the fields.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(editor(), &activate);
        QCOMPARE(markedControls(), (QStringList{"EdtId", "EdtStamp"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // The marking reads the field descriptor table: the type "Autoincrement"
    // (exactly) or a name containing "Stamp" (exactly) selects "Edt" + name.
    void markingFollowsTheDescriptorTable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        // The type cell of row 1 is set to its value as filled, so the marks are the usual two.
        QTest::newRow("as filled") << 1 << FieldTable::kType << "Autoincrement" << QStringList{"EdtId", "EdtStamp"};
        // Giving row 2 the type Autoincrement adds the keywords control to the marks.
        QTest::newRow("another numbered field")
            << 2 << FieldTable::kType << "Autoincrement" << QStringList{"EdtId", "EdtSteekweoorden", "EdtStamp"};
        // A lower-case type on row 1 no longer matches, so EdtId loses its mark.
        QTest::newRow("type compared with its case")
            << 1 << FieldTable::kType << "autoincrement" << QStringList{"EdtStamp"};
        // A lower-case name on row 4 does not contain Stamp, so EdtStamp loses its mark.
        QTest::newRow("Stamp compared with its case") << 4 << FieldTable::kName << "stamp" << QStringList{"EdtId"};
        // OldStamp qualifies row 2 by the Stamp rule, but no control EdtOldStamp exists, so the
        // marks stay as filled.
        QTest::newRow("qualifying field without a control")
            << 2 << FieldTable::kName << "OldStamp" << QStringList{"EdtId", "EdtStamp"};
        // Cell (0, 2) holds the number of field rows. 0 leaves no row to look at, so nothing is
        // marked.
        QTest::newRow("no field rows") << 0 << 2 << "0" << QStringList{};
    }
    void markingFollowsTheDescriptorTable()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        fields().cell(row, col) = value;
        // FormActivate is called directly, twice, and gives the same marks both times, so a second
        // pass neither clears nor adds a mark.
        editor()->FormActivate(editor());
        QCOMPARE(markedControls(), expected);
        editor()->FormActivate(editor());
        QCOMPARE(markedControls(), expected);
    }

    void newOpensEmptyAndKeepsTheOldValues()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("a\r\nb"), QStringLiteral("20240101_000000")});
        ProgramFixture program(db);
        program.start();
        // The Mutate sets the old-value column from record 1, and Cancel closes without changing
        // it.
        openMutate(program, 0, cancel);
        openMutate(program, 0, [](Editor* e) { e->reject(); }); // closed by its frame: the texts stay
        // Search and filter texts that New must empty.
        browser()->EdtZoek->setText(QStringLiteral("oak"));
        browser()->EdtAantFilt->setText(QStringLiteral("1"));

        QStringList shown;
        openNew(program, [&](Editor* e) {
            shown = QStringList{e->EdtId->text(), e->EdtSteekweoorden->text(), e->RdtAantek->toPlainText(),
                                e->EdtStamp->text()};
            cancel(e);
        });
        // New shows four empty controls and empties both browser fields.
        QCOMPARE(shown, (QStringList{"", "", "", ""}));
        QCOMPARE(browser()->EdtZoek->text(), QString());
        QCOMPARE(browser()->EdtAantFilt->text(), QString());
        // The old-value column still holds record 1 from the earlier Mutate.
        QCOMPARE(column(FieldTable::kOldValue), (QStringList{"1", "oak", "a\r\nb", "20240101_000000"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Mutate copies the grid's current row into the old-value column and the
    // controls; NULL reads as empty, and notes show the same with CR LF or LF.
    void mutateFillsFromTheCurrentRow_data()
    {
        QTest::addColumn<QStringList>("stored"); // keywords, notes, stamp; "<NULL>" for NULL
        QTest::addColumn<QStringList>("oldValues");
        QTest::addColumn<QString>("shownNotes");
        QTest::newRow("plain") << QStringList{"oak", "note", "20240101_120000"}
                               << QStringList{"2", "oak", "note", "20240101_120000"} << "note";
        // Each NULL reads as empty in the old-value column. The Id is 2 because the first insert
        // took 1.
        QTest::newRow("null fields") << QStringList{"<NULL>", "<NULL>", "<NULL>"} << QStringList{"2", "", "", ""} << "";
        // Stored with CR LF: the old value keeps the CR LF, while the notes show LF only.
        QTest::newRow("notes with CR LF")
            << QStringList{"k", "one\r\ntwo\r\n", "s"} << QStringList{"2", "k", "one\r\ntwo\r\n", "s"} << "one\ntwo\n";
        QTest::newRow("notes with LF") << QStringList{"k", "one\ntwo\n", "s"}
                                       << QStringList{"2", "k", "one\ntwo\n", "s"} << "one\ntwo\n";
    }
    void mutateFillsFromTheCurrentRow()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, oldValues);
        QFETCH(QString, shownNotes);
        TempDatabase db;
        // A first record, so the one under test has Id 2 and sits on grid row 1.
        db.insert({QStringLiteral("first"), {}, {}});
        db.insert({nullable(stored[0]), nullable(stored[1]), nullable(stored[2])});
        ProgramFixture program(db);
        program.start();
        // Mutate keeps the search text but empties the filter field, unlike New, which empties
        // both.
        browser()->EdtZoek->setText(QStringLiteral("kept"));
        browser()->EdtAantFilt->setText(QStringLiteral("2"));

        QStringList shown;
        openMutate(program, 1, [&](Editor* e) {
            shown = QStringList{e->EdtId->text(), e->EdtSteekweoorden->text(), e->RdtAantek->toPlainText(),
                                e->EdtStamp->text()};
            cancel(e);
        });
        QCOMPARE(column(FieldTable::kOldValue), oldValues);
        QCOMPARE(shown, (QStringList{oldValues[0], oldValues[1], shownNotes, oldValues[3]}));
        QCOMPARE(browser()->EdtZoek->text(), QStringLiteral("kept"));
        QCOMPARE(browser()->EdtAantFilt->text(), QString());
        EDITOR_VERIFY_SCRIPT(program);
    }

    void mutateOnAnEmptyGridOpensEmpty()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        // Starts non-empty so that the check shows the action ran and read the controls.
        QStringList shown{"x"};
        // With no rows, selecting row 0 chooses nothing, so the controls and the old values are
        // all empty.
        openMutate(program, 0, [&](Editor* e) {
            shown
                = QStringList{e->EdtId->text(), e->EdtSteekweoorden->text(), e->RdtAantek->text(), e->EdtStamp->text()};
            cancel(e);
        });
        QCOMPARE(shown, (QStringList{"", "", "", ""}));
        QCOMPARE(column(FieldTable::kOldValue), (QStringList{"", "", "", ""}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    void doubleClickOnAGridRowOpensThatRow()
    {
        TempDatabase db;
        db.insert({QStringLiteral("first"), {}, {}});
        db.insert({QStringLiteral("second"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        // Shown so that the grid has geometry for visualRect and the mouse events.
        browser()->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser()));
        QStringList shown;
        // Pushed straight onto program.modal, because the double-click opens the editor without
        // openMutate.
        program.modal.push([&](QDialog*) {
            shown = QStringList{editor()->EdtId->text(), editor()->EdtSteekweoorden->text()};
            cancel(editor());
        });
        QWidget* viewport = browser()->DBGrid1->viewport();
        // Column 1 of row 1; a click first makes it the current row, then the double-click opens
        // it.
        const QPoint cell = browser()->DBGrid1->visualRect(browser()->DBGrid1->model()->index(1, 1)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cell);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell);
        browser()->hide();
        QCOMPARE(shown, (QStringList{"2", "second"}));
        QCOMPARE(column(FieldTable::kOldValue), (QStringList{"2", "second", "n", "s"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // The capture copies the controls into the new-value column; the stamp row
    // takes the time of the capture, on the 24-hour clock, whatever EdtStamp shows.
    void captureTakesTheControlsAndAFreshStamp_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("stamp");
        // The stamp is the capture time as year, month, day, an underscore, then hour, minute,
        // second: 17:08:09 on 5 March 2024 gives 20240305_170809.
        QTest::newRow("afternoon") << at("2024-03-05T17:08:09") << "20240305_170809";
        // One second after midnight gives the hour 00, not 12.
        QTest::newRow("just after midnight") << at("2023-12-31T00:00:01") << "20231231_000001";
        QTest::newRow("last second of a day") << at("2025-01-09T23:59:59") << "20250109_235959";
    }
    void captureTakesTheControlsAndAFreshStamp()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, stamp);
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        // The clock stays fixed until clock goes out of scope at the end of the test.
        FixedClock clock(now);
        Editor* e = editor();
        e->EdtId->setText(QStringLiteral("12"));
        e->EdtSteekweoorden->setText(QStringLiteral(" oak  "));
        e->RdtAantek->setText(QStringLiteral("first\r\n\r\nthird\r\n"));
        // An old stamp in EdtStamp that the capture must ignore.
        e->EdtStamp->setText(QStringLiteral("19990101_000000"));
        e->VeldvulKaal();
        // The keywords keep their blanks and the notes keep CR LF and their empty line exactly.
        QCOMPARE(column(FieldTable::kNewValue), (QStringList{"12", " oak  ", "first\r\n\r\nthird\r\n", stamp}));
        // The capture writes only the field table; EdtStamp keeps its text.
        QCOMPARE(e->EdtStamp->text(), QStringLiteral("19990101_000000"));
        // No record was opened, so the old-value column stays empty.
        QCOMPARE(column(FieldTable::kOldValue), (QStringList{"", "", "", ""}));
    }

    void notesTypedWithEnterAreCapturedWithCrLf()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        Editor* e = editor();
        e->show();
        QVERIFY(QTest::qWaitForWindowActive(e));
        e->RdtAantek->setFocus();
        QTest::keyClicks(e->RdtAantek, QStringLiteral("line one"));
        // Return in the notes starts a new paragraph, which the capture writes as CR LF.
        QTest::keyClick(e->RdtAantek, Qt::Key_Return);
        QTest::keyClicks(e->RdtAantek, QStringLiteral("\"C:\\docs\\a b.txt\""));
        e->VeldvulKaal();
        e->hide();
        QCOMPARE(fields().cell(3, FieldTable::kNewValue), QStringLiteral("line one\r\n\"C:\\docs\\a b.txt\""));
    }

    // The verdict is "fout" only for an empty required field; numeric fields get
    // "0" for an empty value afterwards, and nothing else is checked.
    void validation_data()
    {
        // Columns: the row whose required flag is set, the type given to row 2, the keywords
        // typed, the expected Mcont, and row 2's new value after validation.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("validated");
        QTest::newRow("as filled, empty record") << 2 << "N"
                                                 << "String"
                                                 << ""
                                                 << "goed"
                                                 << "";
        QTest::newRow("required and empty") << 2 << "Y"
                                            << "String"
                                            << ""
                                            << "fout"
                                            << "";
        QTest::newRow("required and filled") << 2 << "Y"
                                             << "String"
                                             << "oak"
                                             << "goed"
                                             << "oak";
        // Blanks count as filled, since only an empty value makes the verdict fout.
        QTest::newRow("required, only blanks") << 2 << "Y"
                                               << "String"
                                               << "  "
                                               << "goed"
                                               << "  ";
        // Lower-case y is not Y, so the field is not required.
        QTest::newRow("required flag compared exactly") << 2 << "y"
                                                        << "String"
                                                        << ""
                                                        << "goed"
                                                        << "";
        QTest::newRow("empty Integer becomes 0") << 2 << "N"
                                                 << "Integer"
                                                 << ""
                                                 << "goed"
                                                 << "0";
        QTest::newRow("empty Double becomes 0") << 2 << "N"
                                                << "Double"
                                                << ""
                                                << "goed"
                                                << "0";
        QTest::newRow("numeric text not checked") << 2 << "N"
                                                  << "Integer"
                                                  << "abc"
                                                  << "goed"
                                                  << "abc";
        // Both rules apply: fout for the empty value, and the new value becomes 0 all the same.
        QTest::newRow("required Integer, empty") << 2 << "Y"
                                                 << "Integer"
                                                 << ""
                                                 << "fout"
                                                 << "0";
        // Row 1 is made required. The Id control is empty since no record was opened, so the
        // verdict is fout while row 2 keeps x.
        QTest::newRow("required Id, empty after New") << 1 << "Y"
                                                      << "Autoincrement"
                                                      << "x"
                                                      << "fout"
                                                      << "x";
    }
    void validation()
    {
        QFETCH(int, row);
        QFETCH(QString, required);
        QFETCH(QString, type);
        QFETCH(QString, keywords);
        QFETCH(QString, verdict);
        QFETCH(QString, validated);
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        fields().cell(row, FieldTable::kRequired) = required;
        // Only row 2's type changes; row 1 keeps Autoincrement from the filled table.
        if (row == 2)
            fields().cell(2, FieldTable::kType) = type;
        editor()->EdtSteekweoorden->setText(keywords);
        // Validation checks what the capture put in the new-value column, so the capture runs
        // first.
        editor()->VeldvulKaal();
        editor()->Veldcontrole();
        QCOMPARE(editor()->Mcont, verdict);
        QCOMPARE(fields().cell(2, FieldTable::kNewValue), validated);
    }

    // Cancel and Escape empty the four controls and close the editor; the value
    // columns keep what they hold and the table is not touched.
    void cancelAndEscape_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << "button";
        QTest::newRow("Escape in the keywords") << "EdtSteekweoorden";
        QTest::newRow("Escape in the notes") << "RdtAantek";
        QTest::newRow("Escape in the read-only Id") << "EdtId";
    }
    // The Cancel button is the user's explicit choice and asks nothing; Escape
    // asks first, as there is typing, and Yes closes as Cancel does.
    void cancelAndEscape()
    {
        QFETCH(QString, how);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        // A value captured before the editor opens, which closing must leave alone.
        fields().cell(2, FieldTable::kNewValue) = QStringLiteral("captured before");
        // Only the Escape rows see the question, because typing happens first; the answer is Yes.
        if (how != QLatin1String("button"))
            program.boxes.expectQuestion(kDiscardRecord1, true);
        bool visibleAfter = true;
        openMutate(program, 0, [&](Editor* e) {
            type(e, QStringLiteral("typed"), QStringLiteral("typed notes"));
            if (how == QLatin1String("button")) {
                press(e->BitBtnCancel);
            } else {
                // Escape goes to the focused control, and even the read-only Id passes it on so
                // that it closes the editor.
                auto* w = e->findChild<QWidget*>(how);
                w->setFocus();
                QTest::keyClick(w, Qt::Key_Escape);
            }
            visibleAfter = e->isVisible();
        });
        QVERIFY(!visibleAfter);
        // Rejected whichever way the editor was closed.
        QCOMPARE(editor()->result(), int(QDialog::Rejected));
        QCOMPARE((QStringList{editor()->EdtId->text(), editor()->EdtSteekweoorden->text(), editor()->RdtAantek->text(),
                              editor()->EdtStamp->text()}),
                 (QStringList{"", "", "", ""}));
        // The old and new value columns keep what they held, and the table still has its one
        // record unchanged.
        QCOMPARE(column(FieldTable::kOldValue), (QStringList{"1", "oak", "n", "s"}));
        QCOMPARE(fields().cell(2, FieldTable::kNewValue), QStringLiteral("captured before"));
        QCOMPARE(db.records(), QStringList{"1|oak|n|s"});
        EDITOR_VERIFY_SCRIPT(program);
    }

    void enterDoesNotCancel()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), {}, {}});
        ProgramFixture program(db);
        program.start();
        bool openAfterEnter = false;
        program.boxes.expectQuestion(kDiscardRecord1, true);
        openMutate(program, 0, [&](Editor* e) {
            e->EdtSteekweoorden->setFocus();
            QTest::keyClick(e->EdtSteekweoorden, Qt::Key_End);
            QTest::keyClicks(e->EdtSteekweoorden, QStringLiteral(" tree"));
            // Return in the keywords leaves the editor open and the text as typed.
            QTest::keyClick(e->EdtSteekweoorden, Qt::Key_Return);
            openAfterEnter = e->isVisible();
            QCOMPARE(e->EdtSteekweoorden->text(), QStringLiteral("oak tree"));
            // close() asks the discard question because " tree" was typed, and the answer is Yes.
            e->close();
        });
        QVERIFY(openAfterEnter);
        QVERIFY(!editor()->isVisible());
        // The record as inserted, with its NULL notes and stamp shown as <NULL>; the typing was
        // not stored.
        QCOMPARE(db.records(), QStringList{"1|oak|<NULL>|<NULL>"});
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Escape and the frame's close button (Alt+F4 asks the window to close as
    // the button does) never throw typing away unasked: with typing that is
    // not stored they ask, and No keeps the editor and the typing; Yes closes
    // as Cancel does. Without typing they close at once.
    void escapeAndTheFrameAskBeforeDiscardingTyping_data()
    {
        QTest::addColumn<bool>("mutate");      // opened with Mutate on record 1, else with New
        QTest::addColumn<QString>("how");      // "Escape" or "frame"
        QTest::addColumn<QString>("typed");    // into the keywords; empty for none
        QTest::addColumn<QString>("question"); // empty for none
        // The question asked after New, which names Insert only.
        const QString discardNew = QStringLiteral(
            "Discard the new record?\rNo keeps the editor open with what you typed; Insert stores it.");
        // Each way of leaving is crossed with four cases. The rows without typing expect no
        // question.
        for (const char* how : {"Escape", "frame"}) {
            QTest::addRow("%s after Mutate with typing", how) << true << how << "x" << kDiscardRecord1;
            QTest::addRow("%s after New with typing", how) << false << how << "x" << discardNew;
            QTest::addRow("%s after Mutate, typing undone", how) << true << how << ""
                                                                 << "";
            QTest::addRow("%s after New without typing", how) << false << how << ""
                                                              << "";
        }
    }
    void escapeAndTheFrameAskBeforeDiscardingTyping()
    {
        QFETCH(bool, mutate);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, question);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        if (!question.isEmpty()) {
            // The question is expected twice: No to the first leave, Yes to the second.
            program.boxes.expectQuestion(question, false);
            program.boxes.expectQuestion(question, true);
        }
        // Escape goes to the keywords; the frame case uses close(), which asks as the close button
        // does.
        const auto leave = [&how](Editor* e) {
            if (how == QLatin1String("Escape"))
                QTest::keyClick(e->EdtSteekweoorden, Qt::Key_Escape);
            else
                e->close();
        };
        bool openAfterNo = false;
        QString keptAfterNo;
        bool openAfterYes = true;
        const Action act = [&](Editor* e) {
            // Typing undone is no typing: the field holds what it held.
            const QString before = e->EdtSteekweoorden->text();
            e->EdtSteekweoorden->setText(before + QStringLiteral("typed"));
            e->EdtSteekweoorden->setText(before + typed);
            leave(e);
            // After No the editor stays open with the typing. Without a question the first leave
            // already closed it, so the second leave is skipped.
            openAfterNo = e->isVisible();
            keptAfterNo = e->EdtSteekweoorden->text();
            if (e->isVisible())
                leave(e);
            openAfterYes = e->isVisible();
        };
        if (mutate)
            openMutate(program, 0, act);
        else
            openNew(program, act);
        QCOMPARE(openAfterNo, !question.isEmpty());
        if (!question.isEmpty())
            QCOMPARE(keptAfterNo, (mutate ? QStringLiteral("oak") : QString()) + typed);
        QVERIFY(!openAfterYes);
        QCOMPARE(editor()->result(), int(QDialog::Rejected));
        // Closed as Cancel closes: the controls are emptied, nothing is written.
        QCOMPARE((QStringList{editor()->EdtId->text(), editor()->EdtSteekweoorden->text(), editor()->RdtAantek->text(),
                              editor()->EdtStamp->text()}),
                 (QStringList{"", "", "", ""}));
        QCOMPARE(db.records(), QStringList{"1|oak|n|s"});
        EDITOR_VERIFY_SCRIPT(program);
    }

    // The editor opens with the focus in the keywords, however it was left
    // last, so that a letter typed at once lands there, after the keywords.
    void opensWithTheFocusInTheKeywords()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        QStringList focused;
        QString keywords;
        // Each opening records where the focus is, then leaves it in the notes before Cancel, so
        // the next opening has to move it back.
        const auto leaveInTheNotes = [&](Editor* e) {
            // Guards against no focus widget, so a missing focus records an empty name instead of
            // failing.
            focused << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
            e->RdtAantek->setFocus();
            cancel(e);
        };
        openNew(program, leaveInTheNotes);
        openMutate(program, 0, leaveInTheNotes);
        openMutate(program, 0, [&](Editor* e) {
            focused << QApplication::focusWidget()->objectName();
            // An unshifted S typed at once lands in the keywords after oak, as the caret sits at
            // their end.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_S);
            keywords = e->EdtSteekweoorden->text();
            cancel(e);
        });
        QCOMPARE(focused, (QStringList{"EdtSteekweoorden", "EdtSteekweoorden", "EdtSteekweoorden"}));
        QCOMPARE(keywords, QStringLiteral("oaks"));
        EDITOR_VERIFY_SCRIPT(program);
    }
};

QTEST_MAIN(EditorWindowTest)
#include "EditorWindowTest.moc"
