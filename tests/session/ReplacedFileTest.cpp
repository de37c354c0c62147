// The sessions before each write and filter: another database file renamed
// over the open one (as a restore does) is noticed, the file there now is
// opened, and the write or filter goes to it, a write guarded against the
// record as that file holds it. Nothing goes into the file that was replaced.

#include "data/Connection.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/SqliteHandles.h"
#include "session/FilterSession.h"
#include "session/RecordSession.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <unistd.h>

namespace {

using Outcome = RecordSession::Outcome;
using Texts = RecordSession::Texts;

const QString kStamp = QStringLiteral("20300303_030303");

// The records of table in the file at path as "Id|Steekweoorden|Aantek", read afresh.
QStringList recordsAt(const QString& path, const QString& table = QStringLiteral("Kampelorivandra_tab1"))
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDb file(raw);
    if (rc != SQLITE_OK)
        return {QStringLiteral("<cannot open>")};
    sqlite3_stmt* prepared = nullptr;
    const QByteArray sql
        = QStringLiteral("SELECT Id || '|' || Steekweoorden || '|' || Aantek FROM %1 ORDER BY Id").arg(table).toUtf8();
    if (sqlite3_prepare_v2(file.get(), sql.constData(), -1, &prepared, nullptr) != SQLITE_OK)
        return {QStringLiteral("<cannot read>")};
    const SqliteStatement statement(prepared);
    QStringList out;
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
    return out;
}

class ReplacedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.insert({QStringLiteral("oak"), QStringLiteral("first"), QStringLiteral("s1")});
        db.insert({QStringLiteral("pine"), QStringLiteral("second"), QStringLiteral("s2")});
        db.connect(con);
        session.describeFields();
        session.showWholeTable();
        // The file that will be replaced stays reachable under a second name,
        // to tell that nothing went into it.
        ASSERT_EQ(::link(QFile::encodeName(db.filePath()).constData(), QFile::encodeName(oldFile()).constData()), 0);
    }

    QString oldFile() const { return db.folder() + QStringLiteral("/replaced.mdb"); }

    // Renames a database with these records (keywords, notes; the stamps s1,
    // s2, ... as the first file's) over the open file.
    void replaceWith(const std::vector<std::pair<QString, QString>>& records)
    {
        TempDatabase other(TempDatabase::Kind::File, true);
        for (const auto& [keywords, notes] : records)
            other.insert({keywords, notes, QStringLiteral("s%1").arg(other.records().size() + 1)});
        const QString staged = db.folder() + QStringLiteral("/staged.mdb");
        ASSERT_TRUE(QFile::copy(other.filePath(), staged));
        ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(db.filePath()).constData()), 0);
    }

    // Chooses the grid's row and types keywords over the record's.
    Texts typedOn(int row, const QString& keywords)
    {
        grid.setRecNo(row);
        session.chooseCurrentRow();
        Texts texts = session.oldTexts();
        texts.keywords = keywords;
        return texts;
    }

    QString notice() const { return UserMessages::replaced(db.filePath()); }

    TempDatabase db{TempDatabase::Kind::File, true};
    Connection con;
    Query grid{con};
    Query side{con};
    RecordSession session{grid, side};
};

// The record as the grid showed it is in the file there now, unchanged: the
// update is written there.
TEST_F(ReplacedFile, AnUpdateGoesToTheFileThereNow)
{
    const Texts typed = typedOn(0, QStringLiteral("elm"));
    replaceWith({{QStringLiteral("oak"), QStringLiteral("first")}});
    const RecordSession::Result result = session.update(typed, kStamp);
    EXPECT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(result.notice, notice());
    EXPECT_EQ(recordsAt(db.filePath()), QStringList{"1|elm|first"});
    EXPECT_EQ(recordsAt(oldFile()), (QStringList{"1|oak|first", "2|pine|second"}));
    session.showWholeTable();
    EXPECT_EQ(grid.recordCount(), 1);
    EXPECT_EQ(grid.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("elm"));
}

// The file there now holds the record otherwise: a conflict, as with a change
// by another user, and what it holds now becomes the old values.
TEST_F(ReplacedFile, AnUpdateOfARecordThatDiffersThereIsAConflict)
{
    const Texts typed = typedOn(0, QStringLiteral("elm"));
    replaceWith({{QStringLiteral("oak"), QStringLiteral("restored notes")}});
    const RecordSession::Result result = session.update(typed, kStamp);
    EXPECT_EQ(result.outcome, Outcome::ChangedByAnotherUser);
    EXPECT_EQ(result.changedRows, std::vector<int>{RecordSession::kNotesRow});
    EXPECT_EQ(result.notice, notice());
    EXPECT_EQ(session.oldTexts().notes, QStringLiteral("restored notes"));
    EXPECT_EQ(recordsAt(db.filePath()), QStringList{"1|oak|restored notes"});
    EXPECT_EQ(recordsAt(oldFile()), (QStringList{"1|oak|first", "2|pine|second"}));
    // Update again writes what the editor shows, into the file there now.
    EXPECT_EQ(session.update(typed, kStamp), RecordSession::Result(Outcome::Written));
    EXPECT_EQ(recordsAt(db.filePath()), QStringList{"1|elm|first"});
}

// A record that the file there now lacks is found deleted; a delete of one
// it holds unchanged removes it there.
TEST_F(ReplacedFile, ADeleteGoesToTheFileThereNow)
{
    typedOn(1, QStringLiteral("pine"));
    replaceWith({{QStringLiteral("oak"), QStringLiteral("first")}});
    RecordSession::Result result = session.remove();
    EXPECT_EQ(result.outcome, Outcome::ChangedByAnotherUser);
    EXPECT_TRUE(result.deleted);
    EXPECT_EQ(result.notice, notice());

    session.showWholeTable();
    typedOn(0, QStringLiteral("oak"));
    replaceWith({{QStringLiteral("oak"), QStringLiteral("first")}, {QStringLiteral("pine"), QStringLiteral("second")}});
    result = session.remove();
    EXPECT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(result.notice, notice());
    EXPECT_EQ(recordsAt(db.filePath()), QStringList{"2|pine|second"});
    EXPECT_EQ(recordsAt(oldFile()), (QStringList{"1|oak|first", "2|pine|second"}));
}

// A record found deleted in the replaced file may be in the file there now.
TEST_F(ReplacedFile, ARecordGoneFromTheOldFileIsLookedForInTheNewOne)
{
    const Texts typed = typedOn(1, QStringLiteral("larch"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 2"));
    EXPECT_TRUE(session.update(typed, kStamp).deleted);
    EXPECT_EQ(session.update(typed, kStamp).outcome, Outcome::RecordGone);
    replaceWith({{QStringLiteral("oak"), QStringLiteral("first")}, {QStringLiteral("pine"), QStringLiteral("second")}});
    const RecordSession::Result result = session.update(typed, kStamp);
    EXPECT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(recordsAt(db.filePath()), (QStringList{"1|oak|first", "2|larch|second"}));
}

TEST_F(ReplacedFile, AnInsertGoesToTheFileThereNow)
{
    replaceWith({{QStringLiteral("restored"), QString()}});
    const RecordSession::Result result = session.insert({{}, QStringLiteral("new"), QStringLiteral("n"), {}}, kStamp);
    EXPECT_EQ(result.outcome, Outcome::Written);
    EXPECT_EQ(result.notice, notice());
    EXPECT_EQ(recordsAt(db.filePath()), (QStringList{"1|restored|", "2|new|n"}));
    EXPECT_EQ(recordsAt(oldFile()), (QStringList{"1|oak|first", "2|pine|second"}));
    // The file is the one open now: the next write says nothing besides.
    EXPECT_EQ(session.insert({{}, QStringLiteral("more"), {}, {}}, kStamp).notice, QString());
}

// A write without a record writes nothing and so opens nothing.
TEST_F(ReplacedFile, AWriteWithoutARecordOpensNothing)
{
    replaceWith({{QStringLiteral("restored"), QString()}});
    session.chooseNone();
    EXPECT_EQ(session.remove(), RecordSession::Result(Outcome::NoRecordChosen));
    EXPECT_EQ(grid.recordCount(), 2); // still the rows of the file it showed
    EXPECT_EQ(session.insert({{}, QStringLiteral("new"), {}, {}}, kStamp).notice, notice());
}

// A file removed and not put back: the write fails, and nothing is written anywhere.
TEST_F(ReplacedFile, AWriteToARemovedFileFails)
{
    const Texts typed = typedOn(0, QStringLiteral("elm"));
    ASSERT_TRUE(QFile::remove(db.filePath()));
    EXPECT_THROW(session.update(typed, kStamp), EngineError);
    EXPECT_FALSE(QFile::exists(db.filePath()));
    EXPECT_EQ(recordsAt(oldFile()), (QStringList{"1|oak|first", "2|pine|second"}));
}

// The merge table that the document list fills is that of the file there now.
TEST_F(ReplacedFile, TheMergeGoesToTheFileThereNow)
{
    typedOn(1, QStringLiteral("pine"));
    replaceWith({{QStringLiteral("restored"), QString()}});
    EXPECT_EQ(session.copyToMergeTable(), notice());
    EXPECT_EQ(recordsAt(db.filePath(), QStringLiteral("Kampelorivandra_tab1_1")), QStringList{"2|pine|second"});
    EXPECT_EQ(recordsAt(oldFile(), QStringLiteral("Kampelorivandra_tab1_1")), QStringList());
    EXPECT_EQ(session.copyToMergeTable(), QString());
}

TEST_F(ReplacedFile, AFilterReadsTheFileThereNow)
{
    FieldTable fields;
    fields.fill();
    FilterSession filter(con, grid, side, fields);
    replaceWith({{QStringLiteral("restored"), QString()}});
    const FilterSession::Outcome outcome
        = filter.execute(QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Steekweoorden LIKE '%e%'"));
    EXPECT_EQ(outcome.kind, FilterSession::Outcome::Kind::Shown) << outcome.message.toStdString();
    EXPECT_EQ(outcome.count, QStringLiteral("1"));
    EXPECT_EQ(outcome.notice, notice());
    EXPECT_EQ(grid.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("restored"));
    // Once open, the file there is the one the next run reads, without a word.
    EXPECT_EQ(filter.execute(QStringLiteral("SELECT * FROM Kampelorivandra_tab1")).notice, QString());
}

} // namespace
