// The record history without any window: a record's versions with the fields
// each changed, a version put back into the editor's texts and stored by
// Update, and the deleted records listed, searched and put back under their
// own Id or, where another record has it now, as a new record; on a database
// with a change log and on one without.

#include "session/HistorySession.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "session/RecordSession.h"

#include "tests/support/HistoryLog.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Version = HistorySession::Version;
using Texts = RecordSession::Texts;
using Outcome = HistorySession::Restore::Outcome;

// The stamp handed to every update. After an update the Stamp field holds this value, not the
// stamp of the version put back, as the check after the update shows.
const QString kStamp = QStringLiteral("20300303_030303");

// Builds the key that HistorySession looks records up by: an Integer-kind value holding the Id as
// decimal text, so idOf(1) holds "1".
StoredValue idOf(qint64 id)
{
    return {Snapshot::Kind::Integer, QByteArray::number(id)};
}

class History : public ::testing::Test {
protected:
    // Connects first, since the record session and the history session both run their queries
    // through con.
    void SetUp() override
    {
        db.connect(con);
        records.describeFields();
    }

    // Fills the change log so that record 1 has three versions, inserted by anna, then changed by
    // bert and by carla.
    void recordInThreeVersions() { HistoryLog::recordInThreeVersions(db); }
    // Leaves records 1 and 3 present and records 2 and 4 deleted in the log, as the deleted-list
    // cases below expect.
    void deletedRecords() { HistoryLog::deletedRecords(db); }

    // texts as the editor shows them just opened, nothing typed.
    static Texts untyped(Texts texts)
    {
        // Clearing both flags means any edited flag seen later was set by
        // HistorySession::restored, not carried in from the editor.
        texts.keywordsEdited = false;
        texts.notesEdited = false;
        return texts;
    }

    // Keeps the versions' order, so a case can compare a list such as {"4", "2"}, newest first.
    static QStringList ids(const std::vector<Version>& versions)
    {
        QStringList out;
        for (const Version& v : versions)
            out << v.id.text();
        return out;
    }

    TempDatabase db;
    Connection con;
    Query grid{con};
    Query side{con};
    // The grid and side queries share con. RecordSession reads the current row through grid and
    // writes through side.
    RecordSession records{grid, side};
    // History reads only through side, so looking up versions never moves or reloads the grid.
    HistorySession history{side};
};

TEST_F(History, VersionsComeNewestFirstEachWithTheFieldsItChanged)
{
    recordInThreeVersions();
    ASSERT_TRUE(history.available());
    const std::vector<Version> versions = history.versions(idOf(1));
    ASSERT_EQ(versions.size(), 3U);
    std::vector<qint64> numbers;
    QStringList who;
    QStringList kinds;
    for (const Version& v : versions) {
        numbers.push_back(v.version);
        who << v.changedBy;
        kinds << v.kind;
    }
    EXPECT_EQ(numbers, (std::vector<qint64>{3, 2, 1}));
    EXPECT_EQ(who, (QStringList{"carla", "bert", "anna"}));
    EXPECT_EQ(kinds, (QStringList{"changed", "changed", "inserted"}));
    // The newest version changed the notes and the stamp. The oldest one is the insert, so no rows
    // are marked as changed against an earlier version.
    EXPECT_EQ(versions[0].changedRows, (std::vector<int>{RecordSession::kNotesRow, RecordSession::kStampRow}));
    EXPECT_EQ(versions[1].changedRows, (std::vector<int>{RecordSession::kKeywordsRow, RecordSession::kStampRow}));
    EXPECT_TRUE(versions[2].changedRows.empty());
    EXPECT_EQ(versions[2].values.keywords.text(), QStringLiteral("a"));
    EXPECT_EQ(versions[2].changedAt, QStringLiteral("2026-12-01 10:00:00"));

    // The current version is the latest: who made what the record holds now.
    const std::optional<Version> current = history.current(idOf(1));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->version, 3);
    EXPECT_EQ(current->changedBy, QStringLiteral("carla"));
    // A record the log knows nothing of has no version.
    EXPECT_FALSE(history.current(idOf(9)));
    EXPECT_TRUE(history.versions(idOf(9)).empty());
}

// Only a record is inserted and no log is added, so every query answers empty or false instead of
// failing.
TEST_F(History, WithoutAChangeLogThereIsNoHistory)
{
    db.insert({QStringLiteral("a"), {}, {}});
    EXPECT_FALSE(history.available());
    EXPECT_FALSE(history.current(idOf(1)));
    EXPECT_TRUE(history.versions(idOf(1)).empty());
    EXPECT_TRUE(history.deleted().empty());
}

TEST_F(History, AVersionRestoredIntoTheEditorIsStoredByUpdate)
{
    recordInThreeVersions();
    records.showWholeTable();
    records.chooseCurrentRow();
    const Texts shown = untyped(records.oldTexts());
    const std::vector<Version> versions = history.versions(idOf(1));
    ASSERT_EQ(versions.size(), 3U);
    // Versions come newest first, so back() is the inserted version, with keywords "a" and notes
    // "n".
    const Version& first = versions.back();

    // Beside what the editor shows, the first version differs in every field.
    EXPECT_EQ(HistorySession::differences(first, shown),
              (std::vector<int>{RecordSession::kKeywordsRow, RecordSession::kNotesRow, RecordSession::kStampRow}));
    // The newest version is what the record holds now, so it shows no difference from the editor.
    EXPECT_TRUE(HistorySession::differences(versions.front(), shown).empty());

    // Id and stamp come from the editor and keywords and notes from the version. A field's edited
    // flag is set only where the version differs from the editor.
    Texts restored = HistorySession::restored(first, shown);
    EXPECT_EQ(restored.id, shown.id);
    EXPECT_EQ(restored.keywords, QStringLiteral("a"));
    EXPECT_EQ(restored.notes, QStringLiteral("n"));
    EXPECT_EQ(restored.stamp, shown.stamp);
    EXPECT_TRUE(restored.keywordsEdited);
    EXPECT_TRUE(restored.notesEdited);

    // Update stores it, guarded as any update.
    EXPECT_EQ(records.update(restored, kStamp).outcome, RecordSession::Outcome::Written);
    EXPECT_EQ(db.records(), QStringList{"1|a|n|" + kStamp});

    // A version that differs in the notes alone changes only them.
    records.showWholeTable();
    records.chooseCurrentRow();
    // After the update above, the record holds "a" and "n". Changing only the notes of this copy
    // leaves the keywords equal, so only notesEdited is set.
    Version notesOnly = first;
    notesOnly.values.notes = StoredValue::fromText(QStringLiteral("other"));
    restored = HistorySession::restored(notesOnly, untyped(records.oldTexts()));
    EXPECT_FALSE(restored.keywordsEdited);
    EXPECT_TRUE(restored.notesEdited);
}

// The name becomes the test name. ids lists the expected Ids, newest deletion first.
struct DeletedCase {
    const char* name;
    const char* search;
    std::vector<const char*> ids;
};

class Deleted : public History, public ::testing::WithParamInterface<DeletedCase> { };

TEST_P(Deleted, ListsTheRecordsWhoseLastChangeIsTheirDeleteNewestFirst)
{
    const DeletedCase& c = GetParam();
    deletedRecords();
    QStringList expected;
    for (const char* id : c.ids)
        expected << QString::fromUtf8(id);
    // An empty search lists every deleted record.
    const std::vector<Version> found = history.deleted(QString::fromUtf8(c.search));
    EXPECT_EQ(ids(found), expected);
    for (const Version& v : found)
        EXPECT_EQ(v.kind, QStringLiteral("deleted"));
}

// The search matches keywords, notes and stamp, ignoring case. A quote in it gives no match and no
// error. Records deleted and then restored ("back"), or never deleted ("kept"), are not listed.
INSTANTIATE_TEST_SUITE_P(Cases, Deleted,
                         ::testing::Values(DeletedCase{"All", "", {"4", "2"}}, DeletedCase{"ByKeywords", "oak", {"4"}},
                                           DeletedCase{"WithoutRegardToCase", "OAK TR", {"4"}},
                                           DeletedCase{"ByNotes", "n2", {"2"}}, DeletedCase{"ByStamp", "s4", {"4"}},
                                           DeletedCase{"ARestoredRecordIsNotAmongThem", "back", {}},
                                           DeletedCase{"AKeptRecordIsNotAmongThem", "kept", {}},
                                           DeletedCase{"AQuoteInTheSearch", "o'k", {}},
                                           DeletedCase{"NothingFound", "zzz", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, ADeletedRecordIsRestoredUnderItsOwnId)
{
    deletedRecords();
    const std::vector<Version> found = history.deleted(QStringLiteral("pine"));
    ASSERT_EQ(found.size(), 1U);
    const HistorySession::Restore result = history.restore(found.front());
    EXPECT_EQ(result.outcome, Outcome::Restored);
    EXPECT_EQ(result.id.text(), QStringLiteral("2"));
    // Record 4 stays deleted. Only the record found by "pine" comes back, with its old Id 2 and
    // its old values.
    EXPECT_EQ(db.records(), (QStringList{"1|kept||s", "2|pine|n2|s2", "3|back|n3|s3"}));

    // The grid then shows every record, on the restored one.
    records.showWholeTableOn(result.id);
    EXPECT_EQ(grid.fieldByName(QStringLiteral("Id")), QStringLiteral("2"));
}

TEST_F(History, ARecordWhoseIdIsTakenIsNotRestoredButCanComeBackAsANewRecord)
{
    deletedRecords();
    const std::vector<Version> found = history.deleted(QStringLiteral("oak"));
    ASSERT_EQ(found.size(), 1U);
    // Meanwhile another record took the Id.
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) VALUES "
                           "(4, 'another', '', 'x')"));
    const QStringList before = db.records();

    const HistorySession::Restore refused = history.restore(found.front());
    EXPECT_EQ(refused.outcome, Outcome::IdTaken);
    EXPECT_EQ(refused.id.text(), QStringLiteral("4"));
    // A refused restore writes nothing, and it reports the Id that is taken.
    EXPECT_EQ(db.records(), before);

    const HistorySession::Restore anew = history.restoreAsNew(found.front());
    EXPECT_EQ(anew.outcome, Outcome::Restored);
    // The new record gets Id 5, after the Ids 1 to 4 now present, and holds the deleted version's
    // values.
    EXPECT_EQ(anew.id.text(), QStringLiteral("5"));
    EXPECT_EQ(db.records(), before + QStringList{"5|Oak tree|n4|s4"});
}

} // namespace
