// The record editor's Insert, Update and Delete: the statements they build, what
// they do to the database file, the messages they show, and what becomes of the
// editor and the grid afterwards.

#include "tests/editor/EditorDriving.h"

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/sqlite/SqliteLiterals.h"
#include "statements/FullTable.h"
#include "statements/RecordStatements.h"

using namespace EditorDriving;

namespace {

const QString kChangedOnUpdate = QStringLiteral("Mutatie niet verwerkt:\rgewijzigd door andere gebruiker?");
const QString kChangedOnDelete = QStringLiteral("Mutatie niet verwerkt: gewijzigd door andere gebruiker?");
// Expected message when the editor's verdict is "fout", as in inputErrorsWriteNothing.
const QString kInputErrors = QStringLiteral("Mutatie wordt niet aangebracht:\rinvoerfouten");
// Expected message when Update or Delete is pressed without a record the editor was opened on.
const QString kNoRecord = QStringLiteral("Mutatie niet verwerkt:\rgeen record gekozen");

// A filled descriptor table with the given old and new values of rows 1 to 4.
FieldTable table(const QStringList& oldValues, const QStringList& newValues)
{
    // Row 1 holds the Id and rows 2 to 4 hold Steekweoorden, Aantek and Stamp, matching the column
    // order in the expected statements.
    FieldTable t;
    t.fill();
    for (int i = 1; i <= 4; ++i) {
        // Rows count from 1 while the lists count from 0. QStringList::value returns an empty
        // string past the end, so a short list leaves the later rows empty rather than failing.
        t.cell(i, FieldTable::kOldValue) = oldValues.value(i - 1);
        t.cell(i, FieldTable::kNewValue) = newValues.value(i - 1);
    }
    return t;
}

// A stored value written "kind:content" (see oldValueCondition_data).
StoredValue stored(const QString& spec)
{
    // Skips the kind letter and its colon. For a bare "N", mid(2) is simply empty and is not used.
    const QString content = spec.mid(2);
    switch (spec.at(0).unicode()) {
    case u'N':
        // A default StoredValue stands for NULL; the "NULL is NULL" row shows it turns into "IS
        // NULL" in a condition.
        return {};
    case u'I':
        return {Snapshot::Kind::Integer, content.toUtf8()};
    case u'B':
        // B and X both decode hex into raw bytes. Only the kind differs: B keeps BLOB, X keeps
        // Text, so bytes a QString could not carry still arrive with the text kind.
        return {Snapshot::Kind::Blob, QByteArray::fromHex(content.toLatin1())};
    case u'X':
        return {Snapshot::Kind::Text, QByteArray::fromHex(content.toLatin1())};
    default:
        // "T" and any other letter fall here and build an ordinary text value.
        return StoredValue::fromText(content);
    }
}

// Always four values, in the order Id, Steekweoorden, Aantek, Stamp, whatever the list's length.
RecordValues values(const QStringList& specs)
{
    return {stored(specs.value(0)), stored(specs.value(1)), stored(specs.value(2)), stored(specs.value(3))};
}

// Finds a button by its object name, so one data-driven test body can press Insert, Update or
// Delete. QObject::findChild returns nullptr when no child has that name.
QAbstractButton* buttonNamed(Editor* e, const QString& name)
{
    return e->findChild<QAbstractButton*>(name);
}

} // namespace

// Each slot ending in _data supplies rows to the slot of the same name; QTest runs that slot once
// per row and QFETCH reads the row's columns.
class MutationTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    void insertStatement_data()
    {
        QTest::addColumn<QStringList>("newValues");
        QTest::addColumn<QString>("statement");
        // Row 1 is left empty because the Id column never appears in an INSERT; the database
        // numbers the record.
        QTest::newRow("plain") << QStringList{"", "oak", "note", "20240101_120000"}
                               << "INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp) "
                                  "values('oak','note','20240101_120000')";
        // A typed Id of 99 is dropped, so the file's own numbering cannot be overridden from the
        // editor.
        QTest::newRow("Id is left to the database") << QStringList{"99", "a", "b", "c"}
                                                    << "INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, "
                                                       "Stamp) values('a','b','c')";
        // Each single quote is doubled inside the literal. For example, 'x' becomes '''x''': two
        // doubled quotes plus the enclosing pair.
        QTest::newRow("quotes doubled") << QStringList{"", "it's", "'x'", "s"}
                                        << "INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp) "
                                           "values('it''s','''x''','s')";
        QTest::newRow("empty record") << QStringList{"", "", "", "20240101_120000"}
                                      << "INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp) "
                                         "values('','','20240101_120000')";
        // CR LF stays inside the literal as it is, with no escaping and no statement break.
        QTest::newRow("line breaks kept") << QStringList{"", "k", "a\r\nb", "s"}
                                          << "INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp) "
                                             "values('k','a\r\nb','s')";
    }
    void insertStatement()
    {
        QFETCH(QStringList, newValues);
        QFETCH(QString, statement);
        // Old values are passed in filled with "7" and "old" to show that an insert takes only the
        // new-value column.
        QCOMPARE(RecordStatements::insertStatement(SqliteLiterals(), table({"7", "old", "old", "old"}, newValues)),
                 statement);
    }

    // Every old value must still be there exactly as it was stored: the kind,
    // and every byte. Values are written "kind:content": T text, I integer,
    // B a BLOB in hex, X text given as hex bytes, N NULL.
    void oldValueCondition_data()
    {
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<QString>("condition");
        // Every column is compared, not only the Id, so a record changed by someone else since it
        // was read no longer matches.
        QTest::newRow("all filled") << QStringList{"I:7", "T:oak", "T:n", "T:20240101_120000"}
                                    << "Id='7' AND Steekweoorden='oak' AND Aantek='n' AND Stamp='20240101_120000'";
        QTest::newRow("quotes doubled") << QStringList{"I:7", "T:it's", "T:''", "T:s"}
                                        << "Id='7' AND Steekweoorden='it''s' AND Aantek='''''' AND Stamp='s'";
        // '' and IS NULL are kept apart: an empty string only matches an empty string, and NULL
        // only matches IS NULL.
        QTest::newRow("empty is empty") << QStringList{"I:7", "T:", "T:n", "T:s"}
                                        << "Id='7' AND Steekweoorden='' AND Aantek='n' AND Stamp='s'";
        QTest::newRow("NULL is NULL") << QStringList{"I:12", "N", "N", "N"}
                                      << "Id='12' AND Steekweoorden IS NULL AND Aantek IS NULL AND Stamp IS NULL";
        QTest::newRow("a blank is a value")
            << QStringList{"I:7", "T: ", "T:n", "T:s"} << "Id='7' AND Steekweoorden=' ' AND Aantek='n' AND Stamp='s'";
        // The Id arrives as text and is quoted like any value, so its content is compared as a
        // string and never joins the SQL.
        QTest::newRow("Id held as text is quoted")
            << QStringList{"T:0 OR 1=1 --", "T:k", "T:n", "T:s"}
            << "Id='0 OR 1=1 --' AND Steekweoorden='k' AND Aantek='n' AND Stamp='s'";
        // Text whose bytes are not valid UTF-8 is written as a hex literal cast back to TEXT. This
        // compares byte for byte and keeps the text kind.
        QTest::newRow("invalid UTF-8 as its bytes") << QStringList{"I:7", "X:61FF62", "T:n", "T:s"}
                                                    << "Id='7' AND Steekweoorden=CAST(X'61FF62' AS TEXT) "
                                                       "AND Aantek='n' AND Stamp='s'";
        QTest::newRow("NUL as its bytes") << QStringList{"I:7", "T:k", "X:610062", "T:s"}
                                          << "Id='7' AND Steekweoorden='k' AND Aantek=CAST(X'610062' AS TEXT) "
                                             "AND Stamp='s'";
        // A BLOB stays a bare hex literal without a cast, so it does not equal a text with the
        // same bytes.
        QTest::newRow("BLOB as a BLOB") << QStringList{"I:7", "T:k", "B:00FF10", "T:s"}
                                        << "Id='7' AND Steekweoorden='k' AND Aantek=X'00FF10' AND Stamp='s'";
        // The byte-order mark is kept in the literal, not stripped, so a value that starts with
        // one still matches.
        QTest::newRow("byte-order mark kept") << QStringList{"I:7", QStringLiteral("T:\uFEFFk"), "T:n", "T:s"}
                                              << QStringLiteral("Id='7' AND Steekweoorden='\uFEFFk' AND Aantek='n' "
                                                                "AND Stamp='s'");
    }
    void oldValueCondition()
    {
        QFETCH(QStringList, read);
        QFETCH(QString, condition);
        // The expected condition is built from values read with their kinds, through the same
        // stored() spelling as the rows above.
        QCOMPARE(RecordStatements::oldValueCondition(SqliteLiterals(), values(read)), condition);
    }

    void updateAndDeleteStatements()
    {
        // The record as read, with NULL notes. It supplies the WHERE condition for both the UPDATE
        // and the DELETE below.
        const RecordValues read = values({"I:7", "T:oak", "N", "T:20240101_120000"});
        // New values go into SET as plain quoted text, even when given as hex or with a text Id.
        // The Id never appears in SET. Only the WHERE part keeps kinds, as in "Aantek IS NULL".
        QCOMPARE(RecordStatements::updateStatement(SqliteLiterals(),
                                                   values({"T:7", "T:elm's", "X:610D62", "T:20240202_130000"}), read),
                 QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden='elm''s', Aantek='a\rb', "
                                "Stamp='20240202_130000' WHERE Id='7' AND Steekweoorden='oak' AND Aantek IS NULL "
                                "AND Stamp='20240101_120000'"));
        // DELETE reuses exactly the same old-value condition as UPDATE, so both affect nothing if
        // the record has changed.
        QCOMPARE(RecordStatements::deleteStatement(SqliteLiterals(), read),
                 QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id='7' AND Steekweoorden='oak' AND "
                                "Aantek IS NULL AND Stamp='20240101_120000'"));
    }

    void insertAddsTheRecordAndShowsTheWholeTable()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        ProgramFixture program(db);
        program.start();
        FixedClock clock(at("2024-06-07T08:09:10"));
        // A search that matches nothing empties the grid first, so the test can show that the
        // insert brings back the whole table.
        browser()->EdtZoek->setText(QStringLiteral("no such text"));
        press(browser()->SpdBtnZoek);
        QCOMPARE(gridRows(), QStringList());
        bool closed = false;
        openNew(program, [&](Editor* e) {
            type(e, QStringLiteral("elm"), QStringLiteral("first\r\nsecond"));
            // Typing into the stamp field has no effect: the stored Stamp, 20240607_080910, comes
            // from the fixed clock.
            e->EdtStamp->setText(QStringLiteral("not the stamp"));
            press(e->SpdBtnNieuwRec);
            // Read inside the action, while the editor still exists, to see whether the press
            // closed it.
            closed = !e->isVisible();
        });
        QVERIFY(closed);
        // The existing record 1 is untouched, and the new one gets Id 2 from the database. CR LF
        // in the notes is stored as typed.
        QCOMPARE(db.records(), (QStringList{"1|oak|n|20200101_000000", "2|elm|first\r\nsecond|20240607_080910"}));
        // After the insert, the grid query holds only the full-table statement, replacing the
        // earlier search.
        QCOMPARE(KampelorivandraDatF1->Qry1->sqlLines(), QStringList{Statements::kFullTable});
        QCOMPARE(gridRows(), (QStringList{"1|oak", "2|elm"}));
        // The grid's current row lands on the record just inserted.
        QCOMPARE(currentGridId(), QStringLiteral("2"));
        // After New, the old-value column stays empty because no record was read.
        QCOMPARE(column(FieldTable::kOldValue), (QStringList{"", "", "", ""}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    void insertFromAMutatedRecordAddsACopy()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        ProgramFixture program(db);
        program.start();
        FixedClock clock(at("2024-06-07T08:09:10"));
        // Mutate on row 0 fills the editor from record 1. Changing the keywords and pressing
        // Insert then writes a second record.
        openMutate(program, 0, [](Editor* e) {
            e->EdtSteekweoorden->setText(QStringLiteral("oak copy"));
            press(e->SpdBtnNieuwRec);
        });
        // The notes "n" are carried from the opened record into the copy. The original keeps its
        // old stamp, and the copy gets the clock's stamp.
        QCOMPARE(db.records(), (QStringList{"1|oak|n|20200101_000000", "2|oak copy|n|20240607_080910"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    void updateRewritesTheRecordWithTheCaptureStamp_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("notes");
        QTest::newRow("fields changed") << "elm"
                                        << "one\r\ntwo";
        // Even with unchanged fields, Update writes a new stamp.
        QTest::newRow("nothing changed, new stamp only") << "oak"
                                                         << "n";
        QTest::newRow("fields emptied") << ""
                                        << "";
    }
    void updateRewritesTheRecordWithTheCaptureStamp()
    {
        QFETCH(QString, keywords);
        QFETCH(QString, notes);
        TempDatabase db;
        // A second record with NULL notes and stamp. It must come out unchanged, which shows the
        // update touched only its own row.
        db.insert({QStringLiteral("ash"), {}, {}});
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        ProgramFixture program(db);
        program.start();
        // 18:09:10 becomes 180910 in the stamp, so hours are written on a 24-hour clock.
        FixedClock clock(at("2024-06-07T18:09:10"));
        // Narrowing the grid to "oak" makes row 0 the record with Id 2, not the first record in
        // the file.
        browser()->EdtZoek->setText(QStringLiteral("oak"));
        press(browser()->SpdBtnZoek);
        bool closed = false;
        openMutate(program, 0, [&](Editor* e) {
            type(e, keywords, notes);
            press(e->SpdBtnWijzigen);
            closed = !e->isVisible();
        });
        QVERIFY(closed);
        QCOMPARE(db.records(),
                 (QStringList{"1|ash|<NULL>|<NULL>", "2|" + keywords + "|" + notes + "|20240607_180910"}));
        QCOMPARE(KampelorivandraDatF1->Qry1->sqlLines(), QStringList{Statements::kFullTable});
        // The search is dropped after the write, and both records are shown again.
        QCOMPARE(gridRows(), (QStringList{"1|ash", "2|" + keywords}));
        QCOMPARE(currentGridId(), QStringLiteral("2"));
        // The old values stay those the editor was opened with.
        QCOMPARE(column(FieldTable::kOldValue), (QStringList{"2", "oak", "n", "20200101_000000"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    void deleteRemovesTheRecordAsItWasRead()
    {
        TempDatabase db;
        for (const char* k : {"a", "b", "c"})
            db.insert({QString::fromLatin1(k), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        // The question names the record as read, not as typed since.
        program.boxes.expectQuestion(QStringLiteral("Delete record 2, \"b\"?\rIt cannot be brought back."), true);
        bool closed = false;
        openMutate(program, 1, [&](Editor* e) {
            type(e, QStringLiteral("typed since"), QStringLiteral("typed"));
            // Changing the shown Id to 3 must not redirect the delete. The condition comes from
            // the values read, so record 3 survives.
            e->EdtId->setText(QStringLiteral("3"));
            press(e->SpdBtnVerwijderRec);
            closed = !e->isVisible();
        });
        QVERIFY(closed);
        QCOMPARE(db.records(), (QStringList{"1|a|n|s", "3|c|n|s"}));
        QCOMPARE(gridRows(), (QStringList{"1|a", "3|c"}));
        // Record 2 is gone, and the grid's current row moves to Id 3.
        QCOMPARE(currentGridId(), QStringLiteral("3")); // the record that took its place
        // The old-value column still holds record 2 as it was read, even though the record no
        // longer exists.
        QCOMPARE(column(FieldTable::kOldValue), (QStringList{"2", "b", "n", "s"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // A field that is NULL in the file reads as empty; the record can still be
    // updated and deleted.
    void recordsWithNullFields_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("after");
        for (const char* b : {"SpdBtnWijzigen", "SpdBtnVerwijderRec"}) {
            // Update rows expect one record afterwards, and Delete rows expect an empty table;
            // after() picks between the two.
            const bool update = QByteArray(b) == "SpdBtnWijzigen";
            auto after
                = [update](const char* row) { return update ? QStringList{QString::fromLatin1(row)} : QStringList{}; };
            // NULL keywords are replaced by the typed "x". The stamp, 20240101_000000, comes from
            // the clock set to 2024-01-01T00:00:00.
            QTest::addRow("keywords NULL, %s", b)
                << QStringList{"<NULL>", "n", "s"} << b << after("1|x|n|20240101_000000");
            // NULL notes are shown as empty and written back as an empty string, not as NULL, so
            // the row reads "1|x||…".
            QTest::addRow("notes NULL, %s", b) << QStringList{"k", "<NULL>", "s"} << b << after("1|x||20240101_000000");
            QTest::addRow("stamp NULL, %s", b)
                << QStringList{"k", "n", "<NULL>"} << b << after("1|x|n|20240101_000000");
            QTest::addRow("all NULL, %s", b)
                << QStringList{"<NULL>", "<NULL>", "<NULL>"} << b << after("1|x||20240101_000000");
            QTest::addRow("all empty, %s", b) << QStringList{"", "", ""} << b << after("1|x||20240101_000000");
        }
    }
    void recordsWithNullFields()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, button);
        QFETCH(QStringList, after);
        TempDatabase db;
        // Each stored field goes through nullable(), which lets "<NULL>" in the data stand for a
        // NULL column.
        db.insert({nullable(stored[0]), nullable(stored[1]), nullable(stored[2])});
        ProgramFixture program(db);
        program.start();
        FixedClock clock(at("2024-01-01T00:00:00"));
        // Only Delete shows a question, so a Yes answer is scripted only for it; Update shows no
        // box here.
        if (button == QLatin1String("SpdBtnVerwijderRec"))
            answerDelete(program, true);
        openMutate(program, 0, [&](Editor* e) {
            e->EdtSteekweoorden->setText(QStringLiteral("x"));
            // For Delete, this succeeds only if the old-value condition matches the NULL columns
            // through IS NULL.
            press(buttonNamed(e, button));
        });
        QCOMPARE(db.records(), after);
        EDITOR_VERIFY_SCRIPT(program);
    }

    // With the verdict "fout" nothing is written and the editor stays open.
    void inputErrorsWriteNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Insert") << "SpdBtnNieuwRec";
        QTest::newRow("Update") << "SpdBtnWijzigen";
    }
    void inputErrorsWriteNothing()
    {
        QFETCH(QString, button);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        // Row 2 (Steekweoorden) is marked required with "Y". Clearing that field below then makes
        // the editor reject the input.
        fields().cell(2, FieldTable::kRequired) = QStringLiteral("Y");
        browser()->EdtZoek->setText(QStringLiteral("oak"));
        press(browser()->SpdBtnZoek);
        // The grid query's SQL is captured after the search, so the test can show that the failed
        // write did not reload the grid.
        const QStringList searched = KampelorivandraDatF1->Qry1->sqlLines();
        program.boxes.expect(MessageBoxes::Kind::Message, kInputErrors);
        bool open = false;
        openMutate(program, 0, [&](Editor* e) {
            e->EdtSteekweoorden->clear();
            press(buttonNamed(e, button));
            // Read before Cancel: the editor must still be open right after the rejected write.
            open = e->isVisible();
            press(e->BitBtnCancel);
        });
        QVERIFY(open);
        // Mcont keeps the verdict "fout" after the editor is cancelled.
        QCOMPARE(editor()->Mcont, QStringLiteral("fout"));
        QCOMPARE(db.records(), QStringList{"1|oak|n|s"});
        QCOMPARE(KampelorivandraDatF1->Qry1->sqlLines(), searched);
        // Unlike a refused statement, an input error leaves the grid query open.
        QVERIFY(KampelorivandraDatF1->Qry1->active());
        EDITOR_VERIFY_SCRIPT(program);
        // The first box scripted, the input-error message, carries the application title as its
        // caption.
        QCOMPARE(program.boxes.boxes().front().caption, MessageBoxes::applicationTitle());
    }

    // A text that cannot be stored, typed or pasted into a field: Insert and
    // Update write nothing, say which field holds what and where, and the
    // editor stays open with everything typed.
    void unstorableTextWritesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("inNotes");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // A QString with one NUL character. It is built from QChar, because a C string literal
        // would end at the NUL.
        const QString nul(QChar(u'\0'));
        QTest::newRow("NUL in the notes, Update")
            << "SpdBtnWijzigen" << true << QStringLiteral("line 1\r\nab") + nul + QStringLiteral("c")
            << QStringLiteral("Nothing was written: Aantek holds the character NUL (code 0) at line 2, character 3, "
                              "which cannot be stored.\rRemove that character (it may not show in the field, or show "
                              "as a box), then press Update again.");
        // A NUL as the very first character is reported as character 1, with no line number for
        // the single-line field.
        QTest::newRow("NUL in the keywords, Insert")
            << "SpdBtnNieuwRec" << false << nul + QStringLiteral("oak")
            << QStringLiteral("Nothing was written: Steekweoorden holds the character NUL (code 0) at character 1, "
                              "which cannot be stored.\rRemove that character (it may not show in the field, or show "
                              "as a box), then press Insert again.");
        // QChar(0xD83D) is a high surrogate with no low surrogate after it. It follows "oak "
        // (four characters), so it is character 5.
        QTest::newRow("half a character in the keywords, Update")
            << "SpdBtnWijzigen" << false << QStringLiteral("oak ") + QChar(0xD83D)
            << QStringLiteral("Nothing was written: Steekweoorden holds half of a character (code D83D, without its "
                              "other half) at character 5, which cannot be stored.\rRemove that character (it may "
                              "not show in the field, or show as a box), then press Update again.");
    }
    void unstorableTextWritesNothing()
    {
        QFETCH(QString, button);
        QFETCH(bool, inNotes);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        program.boxes.expect(MessageBoxes::Kind::Message, message);
        bool open = false;
        QString kept;
        openMutate(program, 0, [&](Editor* e) {
            if (inNotes)
                e->RdtAantek->setText(typed);
            else
                e->EdtSteekweoorden->setText(typed);
            press(buttonNamed(e, button));
            open = e->isVisible();
            // The field's text is read back before Cancel, to show the rejected write left every
            // typed character, including the NUL, in place.
            kept = inNotes ? e->RdtAantek->text() : e->EdtSteekweoorden->text();
            press(e->BitBtnCancel);
        });
        QVERIFY(open);
        QCOMPARE(kept, typed);
        QCOMPARE(db.records(), QStringList{"1|oak|n|s"});
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Update and Delete need the record that the editor was opened on: after New,
    // or after Mutate on an empty grid, they write nothing and say so.
    void noRecordChosen_data()
    {
        QTest::addColumn<bool>("emptyGrid");
        QTest::addColumn<QString>("button");
        QTest::newRow("Update after New") << false << "SpdBtnWijzigen";
        QTest::newRow("Delete after New") << false << "SpdBtnVerwijderRec";
        QTest::newRow("Update after Mutate on an empty grid") << true << "SpdBtnWijzigen";
        QTest::newRow("Delete after Mutate on an empty grid") << true << "SpdBtnVerwijderRec";
    }
    void noRecordChosen()
    {
        QFETCH(bool, emptyGrid);
        QFETCH(QString, button);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        // A first Mutate and Cancel fills the old-value column with record 1. This lets the test
        // show that a later New ignores it.
        openMutate(program, 0, [](Editor* e) { press(e->BitBtnCancel); });
        const QStringList lastRead{"1", "oak", "n", "s"};
        QCOMPARE(column(FieldTable::kOldValue), lastRead);

        program.boxes.expect(MessageBoxes::Kind::Message, kNoRecord);
        bool open = false;
        QWidget* focusAfter = nullptr;
        const Action action = [&](Editor* e) {
            type(e, QStringLiteral("oak"), QStringLiteral("n"));
            // Focus is put on the notes before the press; the message must hand it back there,
            // which is checked below.
            e->RdtAantek->setFocus();
            press(buttonNamed(e, button));
            open = e->isVisible();
            focusAfter = e->focusWidget();
            press(e->BitBtnCancel);
        };
        if (emptyGrid) {
            // With a search that matches nothing, Mutate on row 0 opens the editor with no record
            // to read.
            browser()->EdtZoek->setText(QStringLiteral("no such text"));
            press(browser()->SpdBtnZoek);
            openMutate(program, 0, action);
        } else {
            openNew(program, action);
        }
        QVERIFY(open);
        QCOMPARE(focusAfter, editor()->RdtAantek);
        QCOMPARE(db.records(), QStringList{"1|oak|n|s"});
        // Mutate on an empty grid clears the old values, while New leaves the last read values in
        // the column yet still refuses.
        QCOMPARE(column(FieldTable::kOldValue), (emptyGrid ? QStringList{"", "", "", ""} : lastRead));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // A statement that the engine refuses is shown in the error box; the editor
    // stays open and the grid query stays closed.
    void refusedStatements_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("button");
        QTest::newRow("Insert") << "INSERT"
                                << "SpdBtnNieuwRec";
        QTest::newRow("Update") << "UPDATE"
                                << "SpdBtnWijzigen";
        QTest::newRow("Delete") << "DELETE"
                                << "SpdBtnVerwijderRec";
    }
    void refusedStatements()
    {
        QFETCH(QString, event);
        QFETCH(QString, button);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        // From here on the engine rejects statements of this kind with the given text. Set after
        // start so the program's own startup reads are not affected.
        db.refuse(event, QStringLiteral("records are write-protected"));
        // Delete must get past its question before the refused statement runs.
        if (button == QLatin1String("SpdBtnVerwijderRec"))
            answerDelete(program, true);
        // Only a part of the error text is fixed, since the engine adds its own wording around it.
        program.boxes.expectErrorContaining(QStringLiteral("records are write-protected"));
        bool open = false;
        openMutate(program, 0, [&](Editor* e) {
            e->EdtSteekweoorden->setText(QStringLiteral("elm"));
            press(buttonNamed(e, button));
            open = e->isVisible();
            press(e->BitBtnCancel);
        });
        QVERIFY(open);
        // The grid query stays closed, yet the grid goes on showing the records
        // it showed, and the error says so.
        QVERIFY(!KampelorivandraDatF1->Qry1->active());
        QCOMPARE(gridRows(), QStringList{"1|oak"});
        // The last box is the error, which must tell the user that the grid still shows the
        // earlier records.
        QVERIFY(program.boxes.boxes().back().text.contains(QStringLiteral("still shows the records from before")));
        QCOMPARE(db.records(), QStringList{"1|oak|n|s"});
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Whatever the user types is stored exactly as typed and the record can
    // then be read back, updated and deleted; nothing typed changes a statement.
    void awkwardInput_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("notes");
        QString big;
        // Reserving 1 MiB of UTF-16 code units up front saves repeated growth. The loop then adds
        // numbered lines until the text reaches at least 1 << 20 code units.
        big.reserve(1 << 20);
        for (int i = 0; big.size() < (1 << 20); ++i)
            big += QStringLiteral("line %1 of a long note, with 'quotes' and ; and %%\r\n").arg(i, 6, 10, QChar(u'0'));
        QTest::newRow("single quotes") << "it's 'quoted'"
                                       << "don''t ' '''";
        QTest::newRow("double quotes") << "\"a\" \"\""
                                       << "\"C:\\docs\\file.txt\"";
        QTest::newRow("backslashes") << "C:\\dir\\ \\' \\\\"
                                     << "\\n \\r\\n \\";
        QTest::newRow("percent and underscore") << "100% _x_ %_%"
                                                << "%_\r\n_%";
        QTest::newRow("semicolons and comments") << "a; b;; -- c"
                                                 << "/* d */ ;\r\n--";
        // Statement-like text must be stored as text. The table still has to exist for the later
        // steps, and the delete at the end must find the record.
        QTest::newRow("SQL keywords") << "'); DROP TABLE Kampelorivandra_tab1; --"
                                      << "x' OR '1'='1";
        QTest::newRow("non-Latin text") << "Ελληνικά русский 中文 עברית العربية"
                                        << "ÆØÅ æøå ß\r\nﬁ ŉ";
        QTest::newRow("emoji") << "😀 👍🏽 👨‍👩‍👧"
                               << "🚀\r\n🇳🇱";
        QTest::newRow("leading and trailing blanks") << "  padded  "
                                                     << " \r\n \r\n";
        QTest::newRow("empty record") << ""
                                      << "";
        // 40000 characters exceed QLineEdit's default maxLength of 32767, so keyword text is not
        // cut at the control's usual limit.
        QTest::newRow("keywords beyond a line edit's usual limit") << QString(40000, u'k') << "n";
        QTest::newRow("a 1 MB note") << "big" << big;
    }
    void awkwardInput()
    {
        QFETCH(QString, keywords);
        QFETCH(QString, notes);
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        FixedClock clock(at("2024-02-03T04:05:06"));
        openNew(program, [&](Editor* e) {
            type(e, keywords, notes);
            press(e->SpdBtnNieuwRec);
        });
        // The first write is an insert at 04:05:06 on an empty table, so the record gets Id 1.
        QCOMPARE(db.records(), QStringList{"1|" + keywords + "|" + notes + "|20240203_040506"});

        // One second later, so the update's stamp can be told apart from the insert's stamp.
        clock.set(at("2024-02-03T04:05:07"));
        QStringList shown;
        openMutate(program, 0, [&](Editor* e) {
            // The editor must show both fields exactly as stored, before anything is changed.
            shown = QStringList{e->EdtSteekweoorden->text(), e->RdtAantek->text()};
            // Appending '!' makes a real change while keeping all the awkward characters in the
            // old-value condition of the UPDATE.
            e->EdtSteekweoorden->setText(e->EdtSteekweoorden->text() + u'!');
            press(e->SpdBtnWijzigen);
        });
        QCOMPARE(shown, (QStringList{keywords, notes}));
        QCOMPARE(db.records(), QStringList{"1|" + keywords + "!|" + notes + "|20240203_040507"});

        answerDelete(program, true);
        // The delete's condition carries the same awkward text and must still match the updated
        // record.
        openMutate(program, 0, [](Editor* e) { press(e->SpdBtnVerwijderRec); });
        QCOMPARE(db.records(), QStringList());
        // Both tables, and in a file the counter table of the numbering.
        QCOMPARE(db.tableCount(), TempDatabase::byKind(3, 2));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // A stored value that the editor's controls cannot show byte for byte:
    // changing the other field and pressing Update keeps it exactly, and
    // Delete still finds the record.
    void valuesTheControlsCannotShowAreKept_data()
    {
        QTest::addColumn<QString>("field");   // the field that holds the value; the user edits the other one
        QTest::addColumn<QString>("literal"); // the value, as an SQL expression; null where the engine cannot hold it
        QTest::addColumn<QString>("hex");     // its bytes
        const struct {
            const char* name;
            const char* literal;
            const char* onServer; // the value as the server's SQL; null where a server cannot hold it
            const char* hex;
        } values[] = {
            {"CR-only line break", "'a' || char(13) || 'b'", "'a' || chr(13) || 'b'", "610D62"},
            {"LF-only line break", "'a' || char(10) || 'b'", "'a' || chr(10) || 'b'", "610A62"},
            {"byte-order mark first", "CAST(X'EFBBBF6B' AS TEXT)", "chr(65279) || 'k'", "EFBBBF6B"},
            {"invalid UTF-8", "CAST(X'61FF62' AS TEXT)", nullptr, "61FF62"},
            {"NUL", "CAST(X'610062' AS TEXT)", nullptr, "610062"},
            {"BLOB", "X'00FF10'", nullptr, "00FF10"},
            {"line separator", "'a' || char(8232) || 'b'", "'a' || chr(8232) || 'b'", "61E280A862"},
        };
        for (const char* field : {"Aantek", "Steekweoorden"}) {
            // Each value is tried in both fields; the user always edits the other field.
            for (const auto& v : values)
                QTest::addRow("%s in %s", v.name, field)
                    << field << QString::fromUtf8(TempDatabase::byKind(v.literal, v.onServer)) << v.hex;
        }
    }
    void valuesTheControlsCannotShowAreKept()
    {
        QFETCH(QString, field);
        QFETCH(QString, literal);
        QFETCH(QString, hex);
        if (literal.isNull())
            QSKIP("a server holds text only as valid UTF-8 without NUL");
        TempDatabase db;
        const bool inNotes = field == QLatin1String("Aantek");
        // The value goes in through raw SQL, because it cannot be typed in the editor; the other
        // field gets a plain 'k' or 'n'.
        db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 VALUES (1, %1, %2, 's')")
                    .arg(inNotes ? QStringLiteral("'k'") : literal, inNotes ? literal : QStringLiteral("'n'")));
        ProgramFixture program(db);
        program.start();
        // Reads the field's bytes as hex through the database, so the comparison does not depend
        // on how the text decodes into a QString.
        const QString bytesOf = QStringLiteral("SELECT %1 FROM Kampelorivandra_tab1").arg(db.hexOf(field));
        openMutate(program, 0, [&](Editor* e) {
            if (inNotes)
                e->EdtSteekweoorden->setText(QStringLiteral("changed"));
            else
                e->RdtAantek->setText(QStringLiteral("changed"));
            press(e->SpdBtnWijzigen);
        });
        // The Update did not rewrite the untouched field: its bytes equal the hex from the data
        // row.
        QCOMPARE(db.scalar(bytesOf), hex);
        // The edited field holds "changed", so the Update did run and its WHERE condition matched
        // the hard-to-show value.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1 WHERE %1='changed'")
                               .arg(inNotes ? QStringLiteral("Steekweoorden") : QStringLiteral("Aantek"))),
                 QStringLiteral("1"));
        answerDelete(program, true);
        // Delete must match the same value through the old-value condition, leaving the table
        // empty.
        openMutate(program, 0, [](Editor* e) { press(e->SpdBtnVerwijderRec); });
        QCOMPARE(db.records(), QStringList());
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Delete asks first: No leaves the editor open, with what was typed, and
    // the record as it is; Yes deletes it and closes the editor.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("answered No") << false;
        QTest::newRow("answered Yes") << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, yes);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        db.insert({QStringLiteral("elm"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        // The question names record 2 by its keywords as read ("elm"), not the text typed since;
        // the answer comes from the row.
        program.boxes.expectQuestion(QStringLiteral("Delete record 2, \"elm\"?\rIt cannot be brought back."), yes);
        bool open = false;
        QString typed;
        openMutate(program, 1, [&](Editor* e) {
            e->EdtSteekweoorden->setText(QStringLiteral("elm, typed"));
            press(e->SpdBtnVerwijderRec);
            open = e->isVisible();
            // Read in both cases, while the editor object still exists. Even after Yes closes it,
            // the typed text is still there.
            typed = e->EdtSteekweoorden->text();
            if (open)
                press(e->BitBtnCancel);
        });
        QCOMPARE(open, !yes);
        QCOMPARE(typed, QStringLiteral("elm, typed"));
        QCOMPARE(db.records(), yes ? QStringList{"1|oak|n|s"} : (QStringList{"1|oak|n|s", "2|elm|n|s"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // The question names the record by its Id and the start of its keywords
    // as stored, on one line and with nothing in it that could disguise it.
    void deleteQuestionNamesTheRecord_data()
    {
        QTest::addColumn<QString>("keywords"); // as stored; "<NULL>" for NULL
        QTest::addColumn<QString>("question");
        const QString end = QStringLiteral("?\rIt cannot be brought back.");
        QTest::newRow("keywords") << "oak, it's \"old\""
                                  << "Delete record 1, \"oak, it's \"old\"\"" + end;
        QTest::newRow("no keywords") << ""
                                     << "Delete record 1, without keywords" + end;
        // NULL and empty keywords both read "without keywords" instead of an empty pair of quotes.
        QTest::newRow("keywords NULL") << "<NULL>"
                                       << "Delete record 1, without keywords" + end;
        // 43 characters: the first 40 are kept and "…" is added.
        QTest::newRow("long keywords, cut after 40 characters")
            << "abcdefghij0123456789abcdefghij0123456789abc"
            << QStringLiteral("Delete record 1, \"abcdefghij0123456789abcdefghij0123456789…\"") + end;
        QTest::newRow("line breaks and a direction control as blanks")
            << QStringLiteral("a\r\nb\u202Ecod.exe") << "Delete record 1, \"a  b cod.exe\"" + end;
        // 39 characters and then an emoji, which takes two UTF-16 units. Cutting at 40 would split
        // it, so the emoji is dropped whole and "…" follows character 39.
        QTest::newRow("an emoji not cut in half") << QStringLiteral("abcdefghij0123456789abcdefghij012345678😀")
                                                  << QStringLiteral("Delete record 1, \"abcdefghij0123456789abcdefghij"
                                                                    "012345678…\"")
                + end;
    }
    void deleteQuestionNamesTheRecord()
    {
        QFETCH(QString, keywords);
        QFETCH(QString, question);
        TempDatabase db;
        db.insert({nullable(keywords), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        program.boxes.expectQuestion(question, false);
        openMutate(program, 0, [](Editor* e) {
            press(e->SpdBtnVerwijderRec);
            // No was scripted for the question, so the editor stays open and is cancelled here.
            press(e->BitBtnCancel);
        });
        // The record is still there after No.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), QStringLiteral("1"));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // After a write the grid shows the whole table on the record written, or
    // after a delete on the record that took its place (else the last),
    // scrolled into view; also when the grid reads its rows in steps and the
    // record comes in a later step.
    void currentRowAfterEachWrite_data()
    {
        QTest::addColumn<QString>("search");   // what the grid showed before; empty for every record
        QTest::addColumn<int>("row");          // the grid row opened with Mutate; -1 for New
        QTest::addColumn<QString>("button");   // pressed in the editor
        QTest::addColumn<QString>("current");  // the Id of the grid's current row afterwards
        QTest::addColumn<QStringList>("rows"); // Ids of the grid's first and last rows afterwards
        for (const bool inSteps : {false, true}) {
            const char* how = inSteps ? "rows read in steps" : "rows read at once";
            // New writes record 121, the last row, so the grid ends at 121.
            QTest::addRow("Insert, %s", how) << "" << -1 << "SpdBtnNieuwRec"
                                             << "121" << QStringList{"1", "121"};
            // Row 109 counts from 0 and holds Id 110. It lies far below the first screen, which
            // tests the scrolling.
            QTest::addRow("Update far down, %s", how) << "" << 109 << "SpdBtnWijzigen"
                                                      << "110" << QStringList{"1", "120"};
            // The search narrows the grid so that row 0 is record 97. After the write, the full
            // table 1 to 120 is shown again, still on 97.
            QTest::addRow("Update after a search, %s", how) << "k97" << 0 << "SpdBtnWijzigen"
                                                            << "97" << QStringList{"1", "120"};
            // Row 99 holds Id 100. Once it is deleted, Id 101 moves into its place and becomes
            // current.
            QTest::addRow("Delete in the middle, %s", how) << "" << 99 << "SpdBtnVerwijderRec"
                                                           << "101" << QStringList{"1", "120"};
            // Deleting Id 1 leaves 2 as both the current row and the first row.
            QTest::addRow("Delete the first, %s", how) << "" << 0 << "SpdBtnVerwijderRec"
                                                       << "2" << QStringList{"2", "120"};
            // Deleting the last record, Id 120, leaves nothing after it, so the current row
            // becomes the new last row, Id 119.
            QTest::addRow("Delete the last, %s", how) << "" << 119 << "SpdBtnVerwijderRec"
                                                      << "119" << QStringList{"1", "119"};
        }
    }
    void currentRowAfterEachWrite()
    {
        QFETCH(QString, search);
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QString, current);
        QFETCH(QStringList, rows);
        // Rows read in steps are told apart by the data tag, since the row has no column for it.
        const bool inSteps = QByteArray(QTest::currentDataTag()).contains("in steps");
        TempDatabase db;
        // A recursive CTE inserts 120 records with Ids 1 to 120 and keywords k1 to k120.
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                               "INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) "
                               "SELECT 'k' || i, 'n', 's' FROM n"));
        ProgramFixture program(db);
        program.start();
        Query& grid = *KampelorivandraDatF1->Qry1;
        if (inSteps)
            grid.setLoadSteps(7, 11); // the record written comes in a later step
        // The browser is shown and exposed so that "in view" in currentRowInView() refers to a
        // real viewport.
        browser()->show();
        QVERIFY(QTest::qWaitForWindowExposed(browser()));
        if (!search.isEmpty()) {
            browser()->EdtZoek->setText(search);
            press(browser()->SpdBtnZoek);
        }
        if (button == QLatin1String("SpdBtnVerwijderRec"))
            answerDelete(program, true);
        const Action write = [&](Editor* e) {
            // Appending " changed" keeps the keywords unique while still making a change, which
            // Update and Insert need.
            e->EdtSteekweoorden->setText(e->EdtSteekweoorden->text() + QStringLiteral(" changed"));
            press(buttonNamed(e, button));
        };
        if (row < 0)
            openNew(program, write);
        else
            openMutate(program, row, write);
        // QTRY_VERIFY keeps the event loop running until the grid has read all its steps. Only
        // then are the final rows and current row checked.
        QTRY_VERIFY(!grid.loading());
        QCOMPARE(grid.sqlLines(), QStringList{Statements::kFullTable});
        const QStringList shown = gridRows();
        QCOMPARE((QStringList{shown.first().section(u'|', 0, 0), shown.last().section(u'|', 0, 0)}), rows);
        QCOMPARE(currentGridId(), current);
        // The query's own record agrees with the grid's current row, not just the grid's display.
        QCOMPARE(grid.fieldByName(QStringLiteral("Id")), current);
        QVERIFY(currentRowInView());
        browser()->hide();
        EDITOR_VERIFY_SCRIPT(program);
    }
};

// QTEST_MAIN creates the application object and runs every private slot of MutationTest, with
// their _data rows.
QTEST_MAIN(MutationTest)
#include "MutationTest.moc"
