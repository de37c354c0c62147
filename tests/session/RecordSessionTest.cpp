// The record session without any window: choosing the grid's current row,
// capture and validation, and the guarded writes with their outcomes, against
// a real database file that a second connection changes meanwhile.

#include "session/RecordSession.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "data/engine/StorableText.h"
#include "data/engine/UserName.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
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
    EXPECT_EQ(session.remove().outcome, Outcome::NoRecordChosen);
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
    EXPECT_EQ(session.insert({"ignored", "it's", "", "ignored"}, kStamp).outcome, Outcome::Written);
    EXPECT_EQ(db.records(), QStringList{"1|it's||" + kStamp});

    session.fields().cell(3, FieldTable::kRequired) = QStringLiteral("Y");
    EXPECT_EQ(session.insert({"", "more", "", ""}, kStamp).outcome, Outcome::InputError);
    EXPECT_EQ(db.records(), QStringList{"1|it's||" + kStamp});
}

TEST_F(Session, UpdateWithoutAChosenRecordWritesNothing)
{
    db.insert({QStringLiteral("kept"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    session.chooseNone(); // New after Mutate: the old values stay, yet belong to no open record
    EXPECT_EQ(session.update({"", "changed", "", ""}, kStamp).outcome, Outcome::NoRecordChosen);
    EXPECT_EQ(session.remove().outcome, Outcome::NoRecordChosen);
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
    bool deleted = false;           // what the session found the other user did
    std::vector<int> changedRows = {};
    std::vector<const char*> oldValues = {}; // the old-value column afterwards, when the record changed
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

    const QStringList before = oldColumn();

    const RecordSession::Result result
        = c.remove ? session.remove() : session.update({"1", "mine", "typed", ""}, kStamp);

    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.deleted, c.deleted);
    EXPECT_EQ(result.changedRows, c.changedRows);
    EXPECT_EQ(session.recordGone(), c.deleted);
    QStringList after;
    for (const char* r : c.after)
        after << QString::fromUtf8(r);
    EXPECT_EQ(db.records(), after);
    // The old values are the record as stored now, where it changed; else as read.
    QStringList oldValues;
    for (const char* v : c.oldValues)
        oldValues << QString::fromUtf8(v);
    EXPECT_EQ(oldColumn(), c.oldValues.empty() ? before : oldValues);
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
                  {"1|theirs|<NULL>|20200101_000000", "2|other|n|s"},
                  false,
                  {2},
                  {"1", "theirs", "", "20200101_000000"}},
        GuardCase{"StampChangedDelete",
                  "UPDATE Kampelorivandra_tab1 SET Stamp='20250101_000000' WHERE Id=1",
                  true,
                  Outcome::ChangedByAnotherUser,
                  {"1|oak|<NULL>|20250101_000000", "2|other|n|s"},
                  false,
                  {4},
                  {"1", "oak", "", "20250101_000000"}},
        GuardCase{"NotesFilledUpdate",
                  "UPDATE Kampelorivandra_tab1 SET Aantek='theirs', Stamp='20250101_000000' WHERE Id=1",
                  false,
                  Outcome::ChangedByAnotherUser,
                  {"1|oak|theirs|20250101_000000", "2|other|n|s"},
                  false,
                  {3, 4},
                  {"1", "oak", "theirs", "20250101_000000"}},
        GuardCase{"DeletedUpdate",
                  "DELETE FROM Kampelorivandra_tab1 WHERE Id=1",
                  false,
                  Outcome::ChangedByAnotherUser,
                  {"2|other|n|s"},
                  true},
        GuardCase{"DeletedDelete",
                  "DELETE FROM Kampelorivandra_tab1 WHERE Id=1",
                  true,
                  Outcome::ChangedByAnotherUser,
                  {"2|other|n|s"},
                  true},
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
        ASSERT_EQ(session.update(texts, kStamp).outcome, Outcome::Written);
        EXPECT_EQ(bytesOf(field), expected);

        gridOn(0);
        session.chooseCurrentRow();
        EXPECT_EQ(session.remove().outcome, Outcome::Written);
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
    for (const bool remove : {false, true}) {
        for (const auto& [stored, other] : {std::pair{"NULL", "''"}, std::pair{"''", "NULL"}}) {
            db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1; INSERT INTO Kampelorivandra_tab1 VALUES "
                                   "(1, 'k', %1, 's')")
                        .arg(QString::fromLatin1(stored)));
            gridOn(0);
            session.chooseCurrentRow();
            db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek=%1").arg(QString::fromLatin1(other)));
            const RecordSession::Result result = remove ? session.remove() : session.update(session.oldTexts(), kStamp);
            EXPECT_EQ(result.outcome, Outcome::ChangedByAnotherUser) << stored << remove;
            EXPECT_EQ(result.changedRows, std::vector<int>{3}) << stored << remove;
        }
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
    EXPECT_EQ(session.remove().outcome, Outcome::Written);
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

// After a conflict the old values are the record as stored now: the same
// texts written again go through, over the other user's change, and only
// while nobody changed the record once more.
TEST_F(Session, AfterAConflictTheSameWriteGoesThroughAgainstTheRecordAsStoredNow)
{
    db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    const Texts typed{"1", "mine", "n", "s"};
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek='theirs'"));
    EXPECT_EQ(session.update(typed, kStamp).changedRows, std::vector<int>{3});
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek='theirs again'"));
    EXPECT_EQ(session.update(typed, kStamp).changedRows, std::vector<int>{3});
    EXPECT_EQ(db.records(), QStringList{"1|oak|theirs again|s"});
    EXPECT_EQ(session.update(typed, kStamp).outcome, Outcome::Written);
    EXPECT_EQ(db.records(), QStringList{"1|mine|n|" + kStamp});
}

// The user's second Update after a conflict, with the editor showing the
// merged texts, finds that another copy changed the record once more: it is
// reported again, with what changed since the first, nothing is written and
// the typing stays; the third Update stores both users' changes.
TEST_F(Session, AChangeByAnotherCopyAfterAConflictIsReportedAgainAndTheTypingKept)
{
    db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    Texts typed{"1", "mine", "n", "s"};
    typed.notesEdited = false;
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek='theirs', Stamp='t1'"));
    const RecordSession::Result first = session.update(typed, kStamp);
    ASSERT_EQ(first.outcome, Outcome::ChangedByAnotherUser);
    EXPECT_EQ(first.changedRows, (std::vector<int>{RecordSession::kNotesRow, RecordSession::kStampRow}));
    EXPECT_EQ(first.keptRows, std::vector<int>{RecordSession::kKeywordsRow});
    ASSERT_EQ(first.merged.keywords, QStringLiteral("mine"));
    ASSERT_EQ(first.merged.notes, QStringLiteral("theirs"));

    // The other copy changes the record again: the field whose change the
    // merge took, and the stamp.
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek='theirs again', Stamp='t2'"));
    const RecordSession::Result second = session.update(first.merged, kStamp);
    ASSERT_EQ(second.outcome, Outcome::ChangedByAnotherUser) << "the second change was written over";
    EXPECT_FALSE(second.deleted);
    EXPECT_EQ(second.changedRows, (std::vector<int>{RecordSession::kNotesRow, RecordSession::kStampRow}));
    EXPECT_EQ(db.records(), QStringList{"1|oak|theirs again|t2"});
    EXPECT_EQ(second.merged.keywords, QStringLiteral("mine"));
    EXPECT_TRUE(second.merged.keywordsEdited);
    EXPECT_EQ(second.keptRows, std::vector<int>{RecordSession::kKeywordsRow});
    EXPECT_EQ(second.merged.notes, QStringLiteral("theirs again"));
    EXPECT_FALSE(second.merged.notesEdited);
    EXPECT_EQ(second.merged.stamp, QStringLiteral("t2"));
    EXPECT_EQ(oldColumn(), (QStringList{"1", "oak", "theirs again", "t2"}));

    ASSERT_EQ(session.update(second.merged, kStamp).outcome, Outcome::Written);
    EXPECT_EQ(db.records(), QStringList{"1|mine|theirs again|" + kStamp});
}

// After a conflict an update merges field by field, for each typed field
// whether this user changed it (here), the other user did (there), both or
// neither; a field both changed keeps the typing unless the user takes theirs.
// The second update then stores both users' changes.
enum class Changed { Neither, Here, There, Both };

class Merge : public Session, public ::testing::WithParamInterface<std::tuple<Changed, Changed, bool>> {
protected:
    // The typed text of one field: what this user typed where they changed it, else as read.
    static QString typed(Changed c, const QString& here, const QString& base)
    {
        return c == Changed::Here || c == Changed::Both ? here : base;
    }
    static bool there(Changed c) { return c == Changed::There || c == Changed::Both; }
};

TEST_P(Merge, KeepsBothUsersChangesFieldByField)
{
    const Changed keywords = std::get<0>(GetParam());
    const Changed notes = std::get<1>(GetParam());
    const bool takeTheirs = std::get<2>(GetParam());
    db.insert({QStringLiteral("base k"), QStringLiteral("base\r\nn"), QStringLiteral("20200101_000000")});
    gridOn(0);
    session.chooseCurrentRow();
    // The other user's write always moves the stamp, as the program's writes do.
    QString set = QStringLiteral("Stamp='20250101_000000'");
    if (there(keywords))
        set += QStringLiteral(", Steekweoorden='there k'");
    if (there(notes))
        set += QStringLiteral(", Aantek='there n'");
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET %1 WHERE Id=1").arg(set));

    Texts controls{"1", typed(keywords, "here k", "base k"), typed(notes, "here\r\nn", "base\r\nn"), "20200101_000000"};
    controls.keywordsEdited = keywords == Changed::Here || keywords == Changed::Both;
    controls.notesEdited = notes == Changed::Here || notes == Changed::Both;
    const RecordSession::Result result = session.update(controls, kStamp);
    ASSERT_EQ(result.outcome, Outcome::ChangedByAnotherUser);
    EXPECT_EQ(db.records(),
              QStringList{QStringLiteral("1|%1|%2|20250101_000000")
                              .arg(there(keywords) ? "there k" : "base k", there(notes) ? "there n" : "base\r\nn")});

    // What each field shows and into which group it falls.
    std::vector<int> taken;
    std::vector<int> kept;
    std::vector<int> conflicts;
    const auto expect = [&](Changed c, int row, const QString& shown, const QString& here, const QString& theirs,
                            const QString& base, bool edited) {
        SCOPED_TRACE(row);
        switch (c) {
        case Changed::Neither:
            EXPECT_EQ(shown, base);
            EXPECT_FALSE(edited);
            break;
        case Changed::Here:
            EXPECT_EQ(shown, here);
            EXPECT_TRUE(edited);
            kept.push_back(row);
            break;
        case Changed::There:
            EXPECT_EQ(shown, theirs);
            EXPECT_FALSE(edited);
            taken.push_back(row);
            break;
        case Changed::Both:
            EXPECT_EQ(shown, here);
            EXPECT_TRUE(edited);
            conflicts.push_back(row);
            break;
        }
    };
    expect(keywords, RecordSession::kKeywordsRow, result.merged.keywords, "here k", "there k", "base k",
           result.merged.keywordsEdited);
    expect(notes, RecordSession::kNotesRow, result.merged.notes, "here\r\nn", "there n", "base\r\nn",
           result.merged.notesEdited);
    taken.push_back(RecordSession::kStampRow);
    EXPECT_EQ(result.takenRows, taken);
    EXPECT_EQ(result.keptRows, kept);
    EXPECT_EQ(result.conflictRows, conflicts);
    EXPECT_EQ(result.merged.id, QStringLiteral("1"));
    EXPECT_EQ(result.merged.stamp, QStringLiteral("20250101_000000"));

    Texts second = result.merged;
    if (takeTheirs) {
        for (const int row : result.conflictRows)
            second = session.takeTheirs(second, row);
    }
    ASSERT_EQ(session.update(second, kStamp).outcome, Outcome::Written);
    const auto stored = [takeTheirs](Changed c, const char* here, const char* theirs, const char* base) {
        switch (c) {
        case Changed::Neither:
            return base;
        case Changed::Here:
            return here;
        case Changed::There:
            return theirs;
        case Changed::Both:
            return takeTheirs ? theirs : here;
        }
        return base;
    };
    EXPECT_EQ(db.records(),
              QStringList{QStringLiteral("1|%1|%2|%3")
                              .arg(stored(keywords, "here k", "there k", "base k"),
                                   stored(notes, "here\r\nn", "there n", "base\r\nn"), kStamp)});
}

std::string changedName(Changed c)
{
    switch (c) {
    case Changed::Neither:
        return "Neither";
    case Changed::Here:
        return "Here";
    case Changed::There:
        return "There";
    case Changed::Both:
        return "Both";
    }
    return {};
}

const auto kChangedStates = ::testing::Values(Changed::Neither, Changed::Here, Changed::There, Changed::Both);

INSTANTIATE_TEST_SUITE_P(Cases, Merge, ::testing::Combine(kChangedStates, kChangedStates, ::testing::Bool()),
                         [](const auto& info) {
                             return "Keywords" + changedName(std::get<0>(info.param)) + "Notes"
                                 + changedName(std::get<1>(info.param))
                                 + (std::get<2>(info.param) ? "TakeTheirs" : "KeepMine");
                         });

// Both users typing the same value is no conflict: the field counts as
// changed by the other user and keeps the stored bytes.
TEST_F(Session, BothTypingTheSameValueIsNoConflict)
{
    db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden='same'"));
    Texts controls{"1", "same", "n", "s"};
    controls.notesEdited = false;
    const RecordSession::Result result = session.update(controls, kStamp);
    EXPECT_EQ(result.takenRows, std::vector<int>{RecordSession::kKeywordsRow});
    EXPECT_TRUE(result.conflictRows.empty());
    EXPECT_FALSE(RecordSession::hasTyping(result.merged));
}

// A record found deleted: update and delete write nothing;
// insert stores the typed values as a new record; choosing again forgets it.
TEST_F(Session, ARecordFoundDeletedIsNotWrittenAgain)
{
    db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
    db.insert({QStringLiteral("other"), QStringLiteral("n"), QStringLiteral("s")});
    gridOn(0);
    session.chooseCurrentRow();
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id=1"));
    ASSERT_TRUE(session.remove().deleted);
    EXPECT_EQ(session.update({"1", "mine", "", ""}, kStamp).outcome, Outcome::RecordGone);
    EXPECT_EQ(session.remove().outcome, Outcome::RecordGone);
    EXPECT_EQ(session.insert({"1", "mine", "typed", ""}, kStamp).outcome, Outcome::Written);
    EXPECT_EQ(db.records(), (QStringList{"2|other|n|s", "3|mine|typed|" + kStamp}));
    gridOn(0);
    session.chooseCurrentRow();
    EXPECT_FALSE(session.recordGone());
}

// Where the grid stands after each write, also when it reads its rows in
// steps and the row comes in a later step.
struct LandingCase {
    const char* name;
    int row;           // the grid row chosen; -1 for a new record
    const char* write; // "insert", "update", "delete", or "update found deleted"
    int current;       // the Id of the grid's current row once all rows are in
};

class Landing : public Session, public ::testing::WithParamInterface<LandingCase> {
protected:
    // Lets the event loop run until the grid has read all its rows (or a few seconds pass).
    void letTheReadFinish()
    {
        QElapsedTimer t;
        t.start();
        while (grid.loading() && t.elapsed() < 5000)
            QCoreApplication::processEvents();
    }
};

TEST_P(Landing, TheGridStandsOnTheRecordWritten)
{
    const LandingCase& c = GetParam();
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                           "INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) "
                           "SELECT 'k' || i, 'n', 's' FROM n"));
    grid.setLoadsInSteps(true);
    grid.setLoadSteps(5, 7);
    gridOn(0);
    letTheReadFinish();
    const QString write = QString::fromUtf8(c.write);
    if (c.row >= 0) {
        grid.setRecNo(c.row);
        session.chooseCurrentRow();
    }
    if (write == QLatin1String("update found deleted"))
        db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id=%1").arg(c.row + 1));
    const Texts typed{"", "typed", "", ""};
    const RecordSession::Result result = write == QLatin1String("insert") ? session.insert(typed, kStamp)
        : write == QLatin1String("delete")                                ? session.remove()
                                                                          : session.update(typed, kStamp);
    ASSERT_EQ(result.outcome,
              write == QLatin1String("update found deleted") ? Outcome::ChangedByAnotherUser : Outcome::Written);

    session.showWholeTable();
    EXPECT_EQ(grid.recNo(), 0); // the row comes in a later step
    letTheReadFinish();
    EXPECT_EQ(grid.fieldByName(QStringLiteral("Id")), QString::number(c.current));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Landing,
    ::testing::Values(LandingCase{"Insert", -1, "insert", 61}, LandingCase{"Update", 40, "update", 41},
                      LandingCase{"DeleteInTheMiddle", 40, "delete", 42},
                      LandingCase{"DeleteTheLast", 59, "delete", 59},
                      LandingCase{"UpdateOfARecordDeletedMeanwhile", 40, "update found deleted", 42}),
    [](const auto& info) { return std::string(info.param.name); });

// The user who moves in the grid while the rows still come keeps where they
// went: the row looked for no longer takes the current row away.
TEST_F(Session, MovingWhileTheRowsComeEndsTheSearchForTheRowWritten)
{
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                           "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) SELECT 'k' || i FROM n"));
    gridOn(0);
    grid.setRecNo(50);
    session.chooseCurrentRow();
    grid.setLoadsInSteps(true);
    grid.setLoadSteps(5, 7);
    ASSERT_EQ(session.update({"", "typed", "", ""}, kStamp).outcome, Outcome::Written);
    session.showWholeTable();
    grid.setRecNo(3);
    QElapsedTimer t;
    t.start();
    while (grid.loading() && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_EQ(grid.recNo(), 3);
}

// A text the user types or pastes, written by Insert and by Update into the
// keywords and into the notes: what is stored is what was captured, byte for
// byte, and the guard then finds the record by it; or the write is refused
// before anything is written, naming the field and the character to remove.
struct RoundTripCase {
    const char* name;
    QString typed;
    std::optional<StorableText::Refusal> refused; // nullopt: stored exactly
};

class RoundTrip : public Session, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    // The stored bytes of field in every record, in capital hexadecimal digits.
    QStringList storedHex(const char* field) { return db.records(db.hexOf(QString::fromLatin1(field))); }
};

TEST_P(RoundTrip, StoresWhatWasCapturedOrRefusesBeforeWriting)
{
    const RoundTripCase& c = GetParam();
    const QString typedHex = QString::fromLatin1(c.typed.toUtf8().toHex().toUpper());
    for (const int row : {RecordSession::kKeywordsRow, RecordSession::kNotesRow}) {
        const bool inNotes = row == RecordSession::kNotesRow;
        const char* field = inNotes ? "Aantek" : "Steekweoorden";
        SCOPED_TRACE(field);
        const auto typedInto = [&](Texts texts) {
            (inNotes ? texts.notes : texts.keywords) = c.typed;
            return texts;
        };

        // Insert of a new record.
        db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1"));
        const RecordSession::Result inserted = session.insert(typedInto({"", "k", "n", ""}), kStamp);
        if (c.refused) {
            EXPECT_EQ(inserted.outcome, Outcome::UnstorableText);
            EXPECT_EQ(inserted.unstorableRow, row);
            EXPECT_EQ(inserted.unstorable, c.refused);
            EXPECT_EQ(db.records(), QStringList());
        } else {
            ASSERT_EQ(inserted.outcome, Outcome::Written);
            EXPECT_EQ(storedHex(field), QStringList{typedHex});
            // The guard compares the stored text exactly: the record is found.
            gridOn(0);
            session.chooseCurrentRow();
            EXPECT_EQ(session.remove().outcome, Outcome::Written);
            EXPECT_EQ(db.records(), QStringList());
        }

        // Update of a stored record, the field typed over.
        db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1; "
                               "INSERT INTO Kampelorivandra_tab1 VALUES (1, 'k', 'n', 's')"));
        gridOn(0);
        session.chooseCurrentRow();
        const RecordSession::Result updated = session.update(typedInto(session.oldTexts()), kStamp);
        if (c.refused) {
            EXPECT_EQ(updated.outcome, Outcome::UnstorableText);
            EXPECT_EQ(updated.unstorableRow, row);
            EXPECT_EQ(updated.unstorable, c.refused);
            EXPECT_EQ(db.records(), QStringList{"1|k|n|s"});
        } else {
            ASSERT_EQ(updated.outcome, Outcome::Written);
            EXPECT_EQ(storedHex(field), QStringList{typedHex});
            // Updated again from what was just stored, which the guard compares.
            gridOn(0);
            session.chooseCurrentRow();
            Texts again = session.oldTexts();
            (inNotes ? again.keywords : again.notes) = QStringLiteral("other");
            EXPECT_EQ(session.update(again, kStamp).outcome, Outcome::Written);
            EXPECT_EQ(storedHex(field), QStringList{typedHex});
        }
    }
}

QString withNul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(u'\0') + QString::fromUtf8(after);
}

// The length of a large text: 64 KiB of characters.
constexpr qsizetype kLarge = qsizetype(64) * 1024;

QString large()
{
    // 64 KiB of characters with quotes, backslashes and dollars among them.
    QString out;
    while (out.size() < kLarge)
        out += QStringLiteral("ä'\\$\U0001F600 ");
    return out.left(kLarge);
}

using StorableText::Problem;
using StorableText::Refusal;

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTrip,
    ::testing::Values(
        RoundTripCase{"Nul", withNul("a", "b"), Refusal{Problem::Nul, 2, 0}},
        RoundTripCase{"NulAlone", withNul("", ""), Refusal{Problem::Nul, 1, 0}},
        RoundTripCase{"NulAfterAPair", QStringLiteral("\U0001F600") + withNul("", "x"), Refusal{Problem::Nul, 3, 0}},
        RoundTripCase{"LoneHighSurrogate", QStringLiteral("ab") + QChar(0xD83D),
                      Refusal{Problem::LoneSurrogate, 3, 0xD83D}},
        RoundTripCase{"LoneLowSurrogate", QChar(0xDE00) + QStringLiteral("x"),
                      Refusal{Problem::LoneSurrogate, 1, 0xDE00}},
        RoundTripCase{"SurrogatesReversed", QStringLiteral("x") + QChar(0xDE00) + QChar(0xD83D),
                      Refusal{Problem::LoneSurrogate, 2, 0xDE00}},
        RoundTripCase{"NulAtTheEndOfALargeText", large() + QChar(u'\0'), Refusal{Problem::Nul, kLarge + 1, 0}},
        RoundTripCase{"Quotes", QStringLiteral("it's ''quoted'' '"), std::nullopt},
        RoundTripCase{"Backslashes", QStringLiteral("C:\\temp\\new \\' \\\\ end\\"), std::nullopt},
        RoundTripCase{"EscapeStringLike", QStringLiteral("E'\\n' e'\\x41\\000' U&'\\0061'"), std::nullopt},
        RoundTripCase{"DollarQuotes", QStringLiteral("$$ x $$; $tag$ DROP TABLE y; $tag$"), std::nullopt},
        RoundTripCase{"LoneCarriageReturn", QStringLiteral("a\rb\r"), std::nullopt},
        RoundTripCase{"RightToLeftMarks", QStringLiteral("\u202Eabc\u202C \u200F\u061C\u2067x\u2069"), std::nullopt},
        RoundTripCase{"SurrogatePair", QStringLiteral("\U0001F600\U0001F44D\U0001F3FD"), std::nullopt},
        RoundTripCase{"Large", large(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that another program stored in a file, which a server cannot hold:
// left alone they stay as they are (the table above); typed into, the field
// holds them as text again, which is refused like any typed NUL.
TEST_F(Session, ATypedFieldHoldingAStoredNulIsRefusedAndTheRecordKept)
{
    if (db.kind() == TempDatabase::Kind::Server)
        GTEST_SKIP() << "a server holds text only as valid UTF-8 without NUL";
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 VALUES (1, 'k', CAST(X'610062' AS TEXT), 's')"));
    gridOn(0);
    session.chooseCurrentRow();
    Texts texts = session.oldTexts();
    texts.notes += QStringLiteral("c");
    const RecordSession::Result result = session.update(texts, kStamp);
    EXPECT_EQ(result.outcome, Outcome::UnstorableText);
    EXPECT_EQ(result.unstorableRow, RecordSession::kNotesRow);
    EXPECT_EQ(result.unstorable, (Refusal{Problem::Nul, 2, 0}));
    EXPECT_EQ(db.records(db.hexOf(QStringLiteral("Aantek")) + QStringLiteral(" || Stamp")), QStringList{"610062s"});
}

// The reload after a write holds nothing back: while its rows still come,
// another copy writes at once, without waiting for the read, and the records
// still to come show what it wrote.
TEST_F(Landing, TheReloadAfterAWriteLetsAnotherCopyWriteWhileItsRowsCome)
{
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                           "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) SELECT 'k' || i FROM n"));
    grid.setLoadsInSteps(true);
    grid.setLoadSteps(5, 7);
    ASSERT_EQ(session.insert({"", "mine", "", ""}, kStamp).outcome, Outcome::Written);
    session.showWholeTable();
    ASSERT_TRUE(grid.loading());
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'theirs' WHERE Id = 50"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 55"));
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('also theirs')"));
    letTheReadFinish();
    ASSERT_FALSE(grid.loading());
    const Snapshot& rows = *grid.shownRows();
    ASSERT_EQ(rows.rowCount(), 61);
    EXPECT_EQ(rows.text(49, 1), QStringLiteral("theirs"));
    EXPECT_EQ(rows.text(54, 0), QStringLiteral("56"));
    EXPECT_EQ(rows.text(59, 1), QStringLiteral("mine"));
    EXPECT_EQ(rows.text(60, 1), QStringLiteral("also theirs"));
    // The grid stands on the record written.
    EXPECT_EQ(grid.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("mine"));
}

// Who the program's writes are logged as where the database keeps its change
// log: on a file the operating-system user, on a server the role signed in.
QString programUser()
{
    return TempDatabase::byKind(processUserName(), QString::fromLatin1(TestServer::kUser));
}

// The change log, oldest first, as Id|Version|Kind|Steekweoorden|ChangedBy.
QStringList logOf(TempDatabase& db)
{
    QStringList out;
    for (const QStringList& row : db.rows(QStringLiteral(
             "SELECT Id, Version, Kind, Steekweoorden, ChangedBy FROM Kampelorivandra_hist ORDER BY Change")))
        out << row.join(u'|');
    return out;
}

TEST_F(Session, InsertUpdateAndDeleteAreLoggedWithTheUser)
{
    db.insert({QStringLiteral("there"), QStringLiteral("n"), QStringLiteral("s")});
    db.addHistory(QStringLiteral("admin"));
    ASSERT_EQ(session.insert({"", "new", "", ""}, kStamp).outcome, Outcome::Written);
    gridOn(0);
    session.chooseCurrentRow();
    ASSERT_EQ(session.update({"1", "changed", "n", "s"}, kStamp).outcome, Outcome::Written);
    gridOn(1);
    session.chooseCurrentRow();
    ASSERT_EQ(session.remove().outcome, Outcome::Written);
    const QString user = programUser();
    EXPECT_EQ(logOf(db),
              (QStringList{
                  QStringLiteral("1|1|as found|there|") + TempDatabase::byKind(QStringLiteral("admin"), user),
                  QStringLiteral("2|1|inserted|new|") + user,
                  QStringLiteral("1|2|changed|changed|") + user,
                  QStringLiteral("2|2|deleted|new|") + user,
              }));
    // Another tool's write after the program's is not taken for the program's.
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = 'theirs'"));
    EXPECT_EQ(logOf(db).back(),
              QStringLiteral("1|3|changed|changed|")
                  + TempDatabase::byKind(QStringLiteral("unknown"), QString::fromLatin1(TestServer::kUser)));
}

TEST_F(Session, AGuardedWriteThatFindsTheRecordChangedLogsNothingOfItsOwn)
{
    db.insert({QStringLiteral("there"), QStringLiteral("n"), QStringLiteral("s")});
    db.addHistory();
    gridOn(0);
    session.chooseCurrentRow();
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = 'theirs'"));
    EXPECT_EQ(session.update({"1", "mine", "n", "s"}, kStamp).outcome, Outcome::ChangedByAnotherUser);
    EXPECT_EQ(logOf(db).size(), 2);
    // A database without the log is written as ever.
    TempDatabase plain;
    Connection other;
    plain.connect(other);
    Query otherGrid(other);
    Query otherSide(other);
    RecordSession without(otherGrid, otherSide);
    without.describeFields();
    EXPECT_EQ(without.insert({"", "new", "", ""}, kStamp).outcome, Outcome::Written);
    EXPECT_EQ(plain.records(), (QStringList{QStringLiteral("1|new||") + kStamp}));
}

// Two copies of the program writing the same record in turn: each version is
// the next one, signed by the copy's user.
TEST_F(Session, TwoWritingCopiesNumberTheVersionsInOrder)
{
    db.insert({QStringLiteral("k"), QStringLiteral("n"), QStringLiteral("s")});
    db.addHistory();
    Connection otherCon;
    db.connect(otherCon);
    Query otherGrid(otherCon);
    Query otherSide(otherCon);
    RecordSession other(otherGrid, otherSide);
    other.describeFields();
    for (int round = 0; round < 3; ++round) {
        RecordSession& writer = round % 2 == 0 ? session : other;
        Query& writersGrid = round % 2 == 0 ? grid : otherGrid;
        writer.showWholeTable();
        writersGrid.setRecNo(0);
        writer.chooseCurrentRow();
        const QString keywords = QStringLiteral("round %1").arg(round);
        ASSERT_EQ(writer.update({"1", keywords, "n", "s"}, kStamp).outcome, Outcome::Written);
    }
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Version, Steekweoorden FROM Kampelorivandra_hist ORDER BY Change")),
              (std::vector<QStringList>{{"1", "k"}, {"2", "round 0"}, {"3", "round 1"}, {"4", "round 2"}}));
}

} // namespace
