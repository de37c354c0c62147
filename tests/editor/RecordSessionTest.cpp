// The record session without any window: choosing the grid's current row,
// capture and validation, and the guarded writes with their outcomes, against
// a real database file that a second connection changes meanwhile.

#include "editor/RecordSession.h"
#include "data/Connection.h"
#include "data/EngineError.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/Statements.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Outcome = RecordSession::Outcome;
using Texts = RecordSession::Texts;

// The stamp given to capture, insert and update; capture puts it in the Stamp field in place of
// whatever text was typed there, so written records end with it.
const QString kStamp = QStringLiteral("20300303_030303");

// The records of the file, each as "Id|Steekweoorden|Aantek|Stamp", NULL as "<NULL>".
QStringList records(TempDatabase& db)
{
    QStringList out;
    // Ordering by Id keeps the expected lists independent of the order the file returns rows in.
    for (const QStringList& row :
         db.rows(QStringLiteral("SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1 ORDER BY Id")))
        out << row.join(u'|');
    return out;
}

// Each test gets a fresh temporary database file; the session reads through the grid query and is
// also handed the side query, and both share the one connection.
class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connection is opened before describeFields, because the field table that the tests
        // read and change is filled from the open connection.
        con.setConnectionString(TKampelorivandraDatF1::connectionStringFor(db.exePath()));
        con.setConnected(true);
        session.describeFields();
    }

    // Loads the grid with the whole table and puts it on row.
    void gridOn(int row)
    {
        // Rows are counted from 0: after two inserts, gridOn(1) stands on the second record, Id 2.
        session.showWholeTable();
        grid.setRecNo(row);
    }

    QStringList oldColumn() const
    {
        QStringList out;
        // Descriptor rows 1 to 4 hold Id, Steekweoorden, Aantek and Stamp in that order, as the
        // expected lists below show.
        for (int i = 1; i <= 4; ++i)
            out << session.fields().cell(i, FieldTable::kOldValue);
        return out;
    }

    // Members are built in declaration order, so the file and the connection exist before the
    // queries that take con, and both queries exist before the session that takes them.
    TempDatabase db;
    Connection con;
    Query grid{con};
    Query side{con};
    RecordSession session{grid, side};
};

TEST_F(Session, ChoosingReadsTheCurrentRowByFieldName)
{
    db.insert({QStringLiteral("first"), QStringLiteral("a\r\nb"), QStringLiteral("s1")});
    db.insert({QStringLiteral("second"), {}, {}});
    gridOn(1);
    session.chooseCurrentRow();
    // The NULL Aantek and Stamp of the second record come out as empty texts.
    EXPECT_EQ(oldColumn(), (QStringList{"2", "second", "", ""}));
    EXPECT_TRUE(session.recordChosen());
    EXPECT_EQ(session.oldTexts(), (Texts{"2", "second", "", ""}));

    // Columns in another order than the descriptor rows are still found by name.
    Statements::reload(grid, {QStringLiteral("SELECT Stamp, Aantek, Steekweoorden, Id FROM Kampelorivandra_tab1")});
    // After the reload the current row is the first record, so the read values change while the
    // field rows keep their order.
    session.chooseCurrentRow();
    EXPECT_EQ(oldColumn(), (QStringList{"1", "first", "a\r\nb", "s1"}));
}

TEST_F(Session, ChoosingOnAnEmptyGridReadsEmptyTextsAndChoosesNoRecord)
{
    gridOn(0);
    session.chooseCurrentRow();
    EXPECT_EQ(oldColumn(), (QStringList{"", "", "", ""}));
    EXPECT_FALSE(session.recordChosen());
    // With no record chosen, remove refuses before touching the database.
    EXPECT_EQ(session.remove(), Outcome::NoRecordChosen);
}

TEST_F(Session, ChoosingFromAGridThatCannotGiveEveryFieldChangesNothing)
{
    db.insert({QStringLiteral("kept"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    const QStringList before = oldColumn();

    // This grid lacks Aantek and Stamp: choosing throws and leaves every old value as it was, not
    // just the missing ones.
    Statements::reload(grid, {QStringLiteral("SELECT Id, Steekweoorden FROM Kampelorivandra_tab1")});
    EXPECT_THROW(session.chooseCurrentRow(), EngineError);
    EXPECT_EQ(oldColumn(), before);

    grid.close();
    EXPECT_THROW(session.chooseCurrentRow(), EngineError);
    EXPECT_EQ(oldColumn(), before);
}

TEST_F(Session, CaptureTakesTheControlsAndTheGivenStamp)
{
    // The texts are kept exactly as given, line breaks included, except the fourth, which kStamp
    // replaces.
    session.capture({"7", "keys", "line 1\r\nline 2", "typed stamp"}, kStamp);
    QStringList captured;
    for (int i = 1; i <= 4; ++i)
        captured << session.fields().cell(i, FieldTable::kNewValue);
    EXPECT_EQ(captured, (QStringList{"7", "keys", "line 1\r\nline 2", kStamp}));
    EXPECT_EQ(session.validate(), RecordSession::kGoed);
}

struct ValidationCase {
    const char* name;
    const char* required; // column 5 of row 2
    const char* type;     // column 2 of row 2
    const char* keywords; // captured into row 2
    // "goed" when the captured values pass, "fout" when a required field is empty.
    const char* verdict;
    const char* afterwards; // new value of row 2 after the validation
};

class Validation : public Session, public ::testing::WithParamInterface<ValidationCase> { };

TEST_P(Validation, GivesTheVerdictAndTheNumericDefaults)
{
    const ValidationCase& c = GetParam();
    // Writing into the field table changes the rules that validate applies to row 2.
    session.fields().cell(2, FieldTable::kRequired) = QString::fromUtf8(c.required);
    session.fields().cell(2, FieldTable::kType) = QString::fromUtf8(c.type);
    session.capture({"", QString::fromUtf8(c.keywords), "", ""}, kStamp);
    EXPECT_EQ(session.validate(), QString::fromUtf8(c.verdict));
    EXPECT_EQ(session.verdict(), QString::fromUtf8(c.verdict));
    EXPECT_EQ(session.fields().cell(2, FieldTable::kNewValue), QString::fromUtf8(c.afterwards));
}

// Only an upper-case "Y" marks a field as required; blanks count as filled; an empty Integer or
// Double becomes "0" even when the verdict is "fout"; numeric text is not checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, Validation,
    ::testing::Values(ValidationCase{"NotRequiredEmpty", "N", "String", "", "goed", ""},
                      ValidationCase{"RequiredFilled", "Y", "String", "x", "goed", "x"},
                      ValidationCase{"RequiredOnlyBlanks", "Y", "String", "  ", "goed", "  "},
                      ValidationCase{"RequiredEmpty", "Y", "String", "", "fout", ""},
                      ValidationCase{"RequiredLowerCaseFlagIsNotRequired", "y", "String", "", "goed", ""},
                      ValidationCase{"IntegerEmptyBecomesZero", "N", "Integer", "", "goed", "0"},
                      ValidationCase{"DoubleEmptyBecomesZero", "N", "Double", "", "goed", "0"},
                      ValidationCase{"RequiredNumericEmptyIsStillAnError", "Y", "Double", "", "fout", "0"},
                      ValidationCase{"NumericTextNotChecked", "N", "Integer", "abc", "goed", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, InsertWritesTheNewValuesAndAnInputErrorWritesNothing)
{
    // The typed Id and Stamp are not stored: the database gives Id 1 and the stamp is kStamp. The
    // apostrophe is kept, and the empty Aantek is stored as an empty text rather than NULL.
    EXPECT_EQ(session.insert({"ignored", "it's", "", "ignored"}, kStamp), Outcome::Written);
    EXPECT_EQ(records(db), QStringList{"1|it's||" + kStamp});

    // Making Aantek required leaves the empty Aantek below failing validation, so nothing is
    // inserted.
    session.fields().cell(3, FieldTable::kRequired) = QStringLiteral("Y");
    EXPECT_EQ(session.insert({"", "more", "", ""}, kStamp), Outcome::InputError);
    EXPECT_EQ(records(db), QStringList{"1|it's||" + kStamp});
}

TEST_F(Session, UpdateWithoutAChosenRecordWritesNothing)
{
    db.insert({QStringLiteral("kept"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    // The old values stay in the table, yet update and remove both answer NoRecordChosen and leave
    // the file alone.
    session.chooseNone(); // New after Mutate: the old values stay, yet belong to no open record
    EXPECT_EQ(session.update({"", "changed", "", ""}, kStamp), Outcome::NoRecordChosen);
    EXPECT_EQ(session.remove(), Outcome::NoRecordChosen);
    EXPECT_EQ(records(db), QStringList{"1|kept|n|s"});
    EXPECT_EQ(oldColumn(), (QStringList{"1", "kept", "n", "s"}));
}

// A record is chosen from the grid; another copy then changes the file; the
// session's update or delete follows.
struct GuardCase {
    const char* name;
    // The test checks only the first character, so an empty text means no other change is run.
    const char* otherChange; // a statement run meanwhile by another connection; empty for none
    bool remove;             // delete instead of update
    Outcome outcome;
    std::vector<const char*> after; // Id|Steekweoorden|Aantek|Stamp
};

class Guard : public Session, public ::testing::WithParamInterface<GuardCase> { };

TEST_P(Guard, WritesOnlyWhileTheRecordHoldsItsOldValues)
{
    const GuardCase& c = GetParam();
    // Record 1 is chosen with a NULL Aantek, so filling it counts as a change just as editing a
    // text does.
    db.insert({QStringLiteral("oak"), {}, QStringLiteral("20200101_000000")});
    db.insert({QStringLiteral("other"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    if (*c.otherChange)
        db.exec(QString::fromUtf8(c.otherChange));

    // The empty typed stamp is replaced by kStamp, which the expected records show.
    const Outcome outcome = c.remove ? session.remove() : session.update({"1", "mine", "typed", ""}, kStamp);

    EXPECT_EQ(outcome, c.outcome);
    QStringList after;
    for (const char* r : c.after)
        after << QString::fromUtf8(r);
    EXPECT_EQ(records(db), after);
}

// The write succeeds only while record 1 still holds what was read. A changed keyword, stamp or
// note, or a deleted record, gives ChangedByAnotherUser and keeps the other connection's state. A
// change to record 2 does not stop the write.
INSTANTIATE_TEST_SUITE_P(
    Cases, Guard,
    ::testing::Values(
        GuardCase{"UnchangedUpdate", "", false, Outcome::Written, {"1|mine|typed|20300303_030303", "2|other|n|s"}},
        GuardCase{"UnchangedDelete", "", true, Outcome::Written, {"2|other|n|s"}},
        GuardCase{"KeywordsChangedUpdate",
                  "UPDATE Kampelorivandra_tab1 SET Steekweoorden='theirs' WHERE Id=1",
                  false,
                  Outcome::ChangedByAnotherUser,
                  {"1|theirs|<NULL>|20200101_000000", "2|other|n|s"}},
        GuardCase{"StampChangedDelete",
                  "UPDATE Kampelorivandra_tab1 SET Stamp='20250101_000000' WHERE Id=1",
                  true,
                  Outcome::ChangedByAnotherUser,
                  {"1|oak|<NULL>|20250101_000000", "2|other|n|s"}},
        GuardCase{"NotesFilledUpdate",
                  "UPDATE Kampelorivandra_tab1 SET Aantek='theirs' WHERE Id=1",
                  false,
                  Outcome::ChangedByAnotherUser,
                  {"1|oak|theirs|20200101_000000", "2|other|n|s"}},
        GuardCase{"DeletedUpdate",
                  "DELETE FROM Kampelorivandra_tab1 WHERE Id=1",
                  false,
                  Outcome::ChangedByAnotherUser,
                  {"2|other|n|s"}},
        GuardCase{"OtherRecordChangedUpdate",
                  "UPDATE Kampelorivandra_tab1 SET Steekweoorden='theirs' WHERE Id=2",
                  false,
                  Outcome::Written,
                  {"1|mine|typed|20300303_030303", "2|theirs|n|s"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, ARefusedWriteRaisesAndLeavesTheGridClosed)
{
    db.insert({QStringLiteral("oak"), {}, {}});
    gridOn(0);
    session.chooseCurrentRow();
    // From here the database rejects UPDATE statements with this message, so the session's write
    // fails at the engine.
    db.refuse(QStringLiteral("UPDATE"), QStringLiteral("refused by the database"));
    EXPECT_THROW(session.update({"1", "mine", "", ""}, kStamp), EngineError);
    // After the failed write the grid query is left closed, and the record keeps its NULL notes
    // and stamp.
    EXPECT_FALSE(grid.active());
    EXPECT_EQ(records(db), QStringList{"1|oak|<NULL>|<NULL>"});
}

TEST_F(Session, MergeCopiesTheOldValuesNotTheTypedOnes)
{
    db.insert({QStringLiteral("oak"), QStringLiteral("it's"), QStringLiteral("s")});
    // A row already in the merge table, which the copy below does not keep.
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 VALUES (9, 'someone', 'else', 'x')"));
    gridOn(0);
    session.chooseCurrentRow();
    // The typed texts are captured but not used: the merge table gets the values read from the
    // grid, apostrophe included, and holds only that record afterwards.
    session.capture({"1", "typed", "typed", ""}, kStamp);
    session.copyToMergeTable();
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1_1")),
              (std::vector<QStringList>{{"1", "oak", "it's", "s"}}));
}

} // namespace
