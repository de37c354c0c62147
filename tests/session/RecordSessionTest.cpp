// The record session without any window: choosing the grid's current row,
// capture and validation, and the guarded writes with their outcomes, against
// a real database file that a second connection changes meanwhile.

#include "session/RecordSession.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Outcome = RecordSession::Outcome;
using Texts = RecordSession::Texts;

const QString kStamp = QStringLiteral("20300303_030303");

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.connect(con);
        session.describeFields();
    }

    // Loads the grid with the whole table and puts it on row.
    void gridOn(int row)
    {
        session.showWholeTable();
        grid.setRecNo(row);
    }

    QStringList oldColumn() const
    {
        QStringList out;
        for (int i = 1; i <= 4; ++i)
            out << session.fields().cell(i, FieldTable::kOldValue);
        return out;
    }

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
    EXPECT_EQ(oldColumn(), (QStringList{"2", "second", "", ""}));
    EXPECT_TRUE(session.recordChosen());
    EXPECT_EQ(session.oldTexts(), (Texts{"2", "second", "", ""}));

    // Columns in another order than the descriptor rows are still found by name.
    grid.reload({QStringLiteral("SELECT Stamp, Aantek, Steekweoorden, Id FROM Kampelorivandra_tab1")});
    session.chooseCurrentRow();
    EXPECT_EQ(oldColumn(), (QStringList{"1", "first", "a\r\nb", "s1"}));
}

TEST_F(Session, ChoosingOnAnEmptyGridReadsEmptyTextsAndChoosesNoRecord)
{
    gridOn(0);
    session.chooseCurrentRow();
    EXPECT_EQ(oldColumn(), (QStringList{"", "", "", ""}));
    EXPECT_FALSE(session.recordChosen());
    EXPECT_EQ(session.remove(), Outcome::NoRecordChosen);
}

TEST_F(Session, ChoosingFromAGridThatCannotGiveEveryFieldChangesNothing)
{
    db.insert({QStringLiteral("kept"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    const QStringList before = oldColumn();

    grid.reload({QStringLiteral("SELECT Id, Steekweoorden FROM Kampelorivandra_tab1")});
    EXPECT_THROW(session.chooseCurrentRow(), EngineError);
    EXPECT_EQ(oldColumn(), before);

    grid.close();
    EXPECT_THROW(session.chooseCurrentRow(), EngineError);
    EXPECT_EQ(oldColumn(), before);
}

TEST_F(Session, CaptureTakesTheControlsAndTheGivenStamp)
{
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
    const char* verdict;
    const char* afterwards; // new value of row 2 after the validation
};

class Validation : public Session, public ::testing::WithParamInterface<ValidationCase> { };

TEST_P(Validation, GivesTheVerdictAndTheNumericDefaults)
{
    const ValidationCase& c = GetParam();
    session.fields().cell(2, FieldTable::kRequired) = QString::fromUtf8(c.required);
    session.fields().cell(2, FieldTable::kType) = QString::fromUtf8(c.type);
    session.capture({"", QString::fromUtf8(c.keywords), "", ""}, kStamp);
    EXPECT_EQ(session.validate(), QString::fromUtf8(c.verdict));
    EXPECT_EQ(session.verdict(), QString::fromUtf8(c.verdict));
    EXPECT_EQ(session.fields().cell(2, FieldTable::kNewValue), QString::fromUtf8(c.afterwards));
}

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
    EXPECT_EQ(session.insert({"ignored", "it's", "", "ignored"}, kStamp), Outcome::Written);
    EXPECT_EQ(db.records(), QStringList{"1|it's||" + kStamp});

    session.fields().cell(3, FieldTable::kRequired) = QStringLiteral("Y");
    EXPECT_EQ(session.insert({"", "more", "", ""}, kStamp), Outcome::InputError);
    EXPECT_EQ(db.records(), QStringList{"1|it's||" + kStamp});
}

TEST_F(Session, UpdateWithoutAChosenRecordWritesNothing)
{
    db.insert({QStringLiteral("kept"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    session.chooseNone(); // New after Mutate: the old values stay, yet belong to no open record
    EXPECT_EQ(session.update({"", "changed", "", ""}, kStamp), Outcome::NoRecordChosen);
    EXPECT_EQ(session.remove(), Outcome::NoRecordChosen);
    EXPECT_EQ(db.records(), QStringList{"1|kept|n|s"});
    EXPECT_EQ(oldColumn(), (QStringList{"1", "kept", "n", "s"}));
}

// A record is chosen from the grid; another copy then changes the file; the
// session's update or delete follows.
struct GuardCase {
    const char* name;
    const char* otherChange; // a statement run meanwhile by another connection; empty for none
    bool remove;             // delete instead of update
    Outcome outcome;
    std::vector<const char*> after; // Id|Steekweoorden|Aantek|Stamp
};

class Guard : public Session, public ::testing::WithParamInterface<GuardCase> { };

TEST_P(Guard, WritesOnlyWhileTheRecordHoldsItsOldValues)
{
    const GuardCase& c = GetParam();
    db.insert({QStringLiteral("oak"), {}, QStringLiteral("20200101_000000")});
    db.insert({QStringLiteral("other"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    if (*c.otherChange)
        db.exec(QString::fromUtf8(c.otherChange));

    const Outcome outcome = c.remove ? session.remove() : session.update({"1", "mine", "typed", ""}, kStamp);

    EXPECT_EQ(outcome, c.outcome);
    QStringList after;
    for (const char* r : c.after)
        after << QString::fromUtf8(r);
    EXPECT_EQ(db.records(), after);
}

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

// Values that do not survive decoding to text, or that a text control would
// show differently: a record holding one can be updated and deleted, and the
// field the user left alone is written back byte for byte.
struct ExactCase {
    const char* name;
    const char* literal;   // the stored value, as an SQL expression
    const char* afterHex;  // hex() of the field after an update that left it alone
    const char* afterType; // typeof() of it
    const char* onServer;  // the value as the server's SQL; null where a server cannot hold it
};

class Exact : public Session, public ::testing::WithParamInterface<ExactCase> {
protected:
    // hex() and typeof() of field in record 1, joined by a blank; empty when the record is gone.
    QString bytesOf(const char* field)
    {
        const QString type = TempDatabase::byKind(QStringLiteral("typeof(%1)"), QStringLiteral("pg_typeof(%1)::text"));
        const auto rows = db.rows(QStringLiteral("SELECT %1 || ' ' || %2 FROM Kampelorivandra_tab1 WHERE Id=1")
                                      .arg(db.hexOf(QString::fromLatin1(field)), type.arg(QString::fromLatin1(field))));
        return rows.empty() ? QString() : rows.front().front();
    }
};

TEST_P(Exact, KeepsTheBytesOfAFieldLeftAloneAndMatchesThem)
{
    const ExactCase& c = GetParam();
    const char* literal = db.kind() == TempDatabase::Kind::Server ? c.onServer : c.literal;
    if (literal == nullptr)
        GTEST_SKIP() << "a server holds text only as valid UTF-8 without NUL";
    const QString expected = QString::fromLatin1(c.afterHex) + u' ' + QString::fromLatin1(c.afterType);
    for (const bool notesHoldIt : {true, false}) {
        SCOPED_TRACE(notesHoldIt ? "in the notes" : "in the keywords");
        db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1; INSERT INTO Kampelorivandra_tab1 VALUES "
                               "(1, %1, %2, 's')")
                    .arg(notesHoldIt ? QStringLiteral("'k'") : QString::fromLatin1(literal),
                         notesHoldIt ? QString::fromLatin1(literal) : QStringLiteral("'n'")));
        const char* field = notesHoldIt ? "Aantek" : "Steekweoorden";
        gridOn(0);
        session.chooseCurrentRow();
        Texts texts = session.oldTexts();
        // The user changes the other field only.
        if (notesHoldIt) {
            texts.keywords = QStringLiteral("changed");
            texts.notesEdited = false;
        } else {
            texts.notes = QStringLiteral("changed");
            texts.keywordsEdited = false;
        }
        ASSERT_EQ(session.update(texts, kStamp), Outcome::Written);
        EXPECT_EQ(bytesOf(field), expected);

        gridOn(0);
        session.chooseCurrentRow();
        EXPECT_EQ(session.remove(), Outcome::Written);
        EXPECT_EQ(bytesOf(field), QString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Exact,
    ::testing::Values(
        ExactCase{"ByteOrderMarkFirst", "CAST(X'EFBBBF6B' AS TEXT)", "EFBBBF6B", "text", "chr(65279) || 'k'"},
        ExactCase{"ByteOrderMarkInside", "CAST(X'6BEFBBBF6B' AS TEXT)", "6BEFBBBF6B", "text",
                  "'k' || chr(65279) || 'k'"},
        ExactCase{"InvalidUtf8", "CAST(X'61FF62C3' AS TEXT)", "61FF62C3", "text", nullptr},
        ExactCase{"Blob", "X'00FF10'", "00FF10", "blob", nullptr},
        ExactCase{"NulCharacter", "CAST(X'610062' AS TEXT)", "610062", "text", nullptr},
        ExactCase{"CarriageReturnOnly", "'a' || char(13) || 'b'", "610D62", "text", "'a' || chr(13) || 'b'"},
        ExactCase{"LineFeedOnly", "'a' || char(10) || 'b'", "610A62", "text", "'a' || chr(10) || 'b'"},
        ExactCase{"LineSeparator", "'a' || char(8232) || 'b'", "61E280A862", "text", "'a' || chr(8232) || 'b'"},
        ExactCase{"TrailingBlanks", "'k  '", "6B2020", "text", "'k  '"}, ExactCase{"EmptyText", "''", "", "text", "''"},
        // An empty field is written as the empty text, never as NULL.
        ExactCase{"Null", "NULL", "", "text", "NULL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, NullAndEmptyAreTellApartByTheGuard)
{
    for (const auto& [stored, other] : {std::pair{"NULL", "''"}, std::pair{"''", "NULL"}}) {
        db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1; INSERT INTO Kampelorivandra_tab1 VALUES "
                               "(1, 'k', %1, 's')")
                    .arg(QString::fromLatin1(stored)));
        gridOn(0);
        session.chooseCurrentRow();
        db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek=%1").arg(QString::fromLatin1(other)));
        EXPECT_EQ(session.update(session.oldTexts(), kStamp), Outcome::ChangedByAnotherUser) << stored;
        EXPECT_EQ(session.remove(), Outcome::ChangedByAnotherUser) << stored;
    }
}

TEST_F(Session, AnIdHeldAsTextDeletesOnlyItsOwnRecord)
{
    // A file made by another tool, whose Id column holds text.
    db.exec(QStringLiteral("DROP TABLE Kampelorivandra_tab1; CREATE TABLE Kampelorivandra_tab1 "
                           "(Id TEXT, Steekweoorden TEXT, Aantek TEXT, Stamp TEXT);"
                           "INSERT INTO Kampelorivandra_tab1 VALUES ('0 OR 1=1 --', 'a', 'n', 's'), "
                           "('2', 'b', 'n', 's'), ('3', 'c', 'n', 's')"));
    gridOn(0);
    session.chooseCurrentRow();
    ASSERT_EQ(session.oldTexts().id, QStringLiteral("0 OR 1=1 --"));
    EXPECT_EQ(session.remove(), Outcome::Written);
    EXPECT_EQ(db.records(), (QStringList{"2|b|n|s", "3|c|n|s"}));
}

TEST_F(Session, ARefusedWriteRaisesAndLeavesTheGridClosed)
{
    db.insert({QStringLiteral("oak"), {}, {}});
    gridOn(0);
    session.chooseCurrentRow();
    db.refuse(QStringLiteral("UPDATE"), QStringLiteral("refused by the database"));
    EXPECT_THROW(session.update({"1", "mine", "", ""}, kStamp), EngineError);
    EXPECT_FALSE(grid.active());
    EXPECT_EQ(db.records(), QStringList{"1|oak|<NULL>|<NULL>"});
}

TEST_F(Session, MergeCopiesTheOldValuesNotTheTypedOnes)
{
    db.insert({QStringLiteral("oak"), QStringLiteral("it's"), QStringLiteral("s")});
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1_1 VALUES (9, 'someone', 'else', 'x')"));
    gridOn(0);
    session.chooseCurrentRow();
    session.capture({"1", "typed", "typed", ""}, kStamp);
    session.copyToMergeTable();
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1_1")),
              (std::vector<QStringList>{{"1", "oak", "it's", "s"}}));
}

} // namespace
