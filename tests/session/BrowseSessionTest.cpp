// The browse session without any window: what the grid shows after a load, a
// search, a filter's statement and a reload, the status line that says so,
// where the grid stands after showing all records again and after a reload,
// going to a record by its Id, and the order of a sort by columns, kept across
// every statement on the grid and on the current record; on a database of five
// records.

#include "session/BrowseSession.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "statements/FullTable.h"
#include "store/Snapshot.h"

#include "tests/support/FilterBuilder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using View = BrowseSession::View;
using Status = BrowseSession::Status;
using GoToKind = BrowseSession::GoTo::Kind;

// Every record except the one without keywords, as a filter selects them.
const QString kFilter = QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Steekweoorden IS NOT NULL");

// Each test gets a fresh database of five records, a connection to it, a grid query on that
// connection and a browse session watching the grid. The grid and session are optional so SetUp
// can build them only once the connection is open.
class Browse : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The records go in before the connection opens, so the grid's first read sees all five.
        FilterBuilder::fillFiveRecords(db);
        db.connect(con);
        // The session is built on a grid that has run no statement yet, which is the state
        // ShowsNothingBeforeTheFirstLoad checks.
        grid.emplace(con);
        session.emplace(*grid);
    }

    // The Id of the grid's current record.
    QString currentId() const { return grid->fieldByName(QStringLiteral("Id")); }

    // Puts the grid on the row that holds the record of id.
    void stand(const QString& id)
    {
        // Walks the rows in grid order and leaves the grid on the first one whose Id matches. If
        // none matches, FAIL records a fatal failure and returns from stand only, so the calling
        // test goes on from the last row.
        for (int row = 0; row < grid->recordCount(); ++row) {
            grid->setRecNo(row);
            if (currentId() == id)
                return;
        }
        FAIL() << "no row holds " << id.toStdString();
    }

    // Members are destroyed in reverse order of declaration, so the session goes before the grid
    // it watches, the grid before the connection, and the connection before the database file.
    TempDatabase db;
    Connection con;
    std::optional<Query> grid;
    std::optional<BrowseSession> session;
};

TEST_F(Browse, ShowsNothingBeforeTheFirstLoad)
{
    // A default-built Status is what the session reports before any statement has run on the grid.
    EXPECT_EQ(session->status(), Status{});
    EXPECT_EQ(session->status().text(), QStringLiteral("No records shown"));
}

TEST_F(Browse, LoadShowsEveryRecordInIdOrderAndCountsThem)
{
    session->load();
    // A load runs only the full-table statement and leaves the grid on its first row, Id 1.
    EXPECT_EQ(grid->sqlLines(), QStringList{Statements::kFullTable});
    EXPECT_EQ(currentId(), QStringLiteral("1"));
    // The Status fields are view, records shown, total and search text; after a load, shown and
    // total are both the full count.
    EXPECT_EQ(session->status(), (Status{View::All, 5, 5, {}}));
    EXPECT_EQ(session->status().text(), QStringLiteral("5 records"));
}

TEST_F(Browse, SearchCountsItsMatchesAgainstTheTotalOfTheLastLoad)
{
    session->load();
    session->search(QStringLiteral("oak"));
    // Three of the five records match "oak".
    EXPECT_EQ(grid->recordCount(), 3);
    EXPECT_EQ(session->status(), (Status{View::Search, 3, 5, QStringLiteral("oak")}));
    EXPECT_EQ(session->status().text(), QStringLiteral("3 of 5 records, search: oak"));
}

TEST_F(Browse, TheTotalIsTheLastLoadsNotCountedAgainPerSearch)
{
    session->load();
    // Another copy adds a record: a search finds it, but the total stays
    // what the last load of every record read, until the next such load.
    db.insert({QStringLiteral("oak chair"), {}, {}});
    // The search sees the new "oak chair" row, so four match, but the total stays 5. Only showAll
    // counts again, giving 6 records.
    session->search(QStringLiteral("oak"));
    EXPECT_EQ(session->status().text(), QStringLiteral("4 of 5 records, search: oak"));
    session->showAll();
    EXPECT_EQ(session->status().text(), QStringLiteral("6 records"));
}

TEST_F(Browse, SearchBeforeAnyLoadHasNoTotal)
{
    session->search(QStringLiteral("pine"));
    // With no load there is no total, so the text drops "of N", and one match takes the singular
    // "record".
    EXPECT_EQ(session->status().text(), QStringLiteral("1 record, search: pine"));
}

TEST_F(Browse, AnotherStatementOnTheGridIsAFilter)
{
    session->load();
    session->search(QStringLiteral("oak"));
    // The statement runs on the grid directly, read only, not through the session. The session
    // still notices it and reports it as a Filter. kFilter leaves out the one record without
    // keywords, giving 4, measured against the last load's total of 5.
    grid->reload({kFilter}, Engine::Access::ReadOnly);
    EXPECT_EQ(session->status(), (Status{View::Filter, 4, 5, {}}));
    EXPECT_EQ(session->status().text(), QStringLiteral("4 of 5 records, filter"));
}

TEST_F(Browse, AReloadOfEveryRecordByAWriteCountsTheTotalAgain)
{
    session->load();
    session->search(QStringLiteral("oak"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 2"));
    // As the record session reloads after a write.
    grid->reload({Statements::kFullTable});
    EXPECT_EQ(session->status(), (Status{View::All, 4, 4, {}}));
}

TEST_F(Browse, ShowAllStandsOnTheRecordThatWasCurrent)
{
    session->load();
    session->search(QStringLiteral("oak"));
    stand(QStringLiteral("4"));
    // After showAll the grid stands on the same record, Id 4, even though it now sits in a
    // different row of a larger result.
    session->showAll();
    EXPECT_EQ(session->status().view, View::All);
    EXPECT_EQ(grid->recordCount(), 5);
    EXPECT_EQ(currentId(), QStringLiteral("4"));
}

TEST_F(Browse, ShowAllStandsOnTheNextRecordWhenTheCurrentOneIsGone)
{
    session->load();
    session->search(QStringLiteral("oak"));
    stand(QStringLiteral("3"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 3"));
    // Id 3 no longer exists when all records are read again, so the grid stands on the next Id, 4.
    session->showAll();
    EXPECT_EQ(currentId(), QStringLiteral("4"));
}

TEST_F(Browse, ReloadReadsTheDatabaseAgainOnTheSameRecord)
{
    session->load();
    stand(QStringLiteral("4"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 1"));
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'ash' WHERE Id = 4"));
    // Deleting Id 1 moves every later record up a row, but the reload finds Id 4 again by its Id
    // and shows its new keyword.
    session->reload();
    EXPECT_EQ(grid->recordCount(), 4);
    EXPECT_EQ(currentId(), QStringLiteral("4"));
    EXPECT_EQ(grid->fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("ash"));
    EXPECT_EQ(session->status().text(), QStringLiteral("4 records"));
}

TEST_F(Browse, ReloadOfAllRecordsStandsOnTheNextWhenTheCurrentIsGone)
{
    session->load();
    stand(QStringLiteral("2"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 2"));
    session->reload();
    // The record after the deleted Id 2 is Id 3.
    EXPECT_EQ(currentId(), QStringLiteral("3"));
}

TEST_F(Browse, ReloadKeepsTheSearchAndItsRecord)
{
    session->load();
    session->search(QStringLiteral("oak"));
    stand(QStringLiteral("3"));
    db.insert({QStringLiteral("oak chair"), {}, {}});
    // The reload runs the search again, so the new oak row counts as a fourth match. The total
    // stays 5 because only a load of every record counts it again. Id 3 stays current.
    session->reload();
    EXPECT_EQ(session->status(), (Status{View::Search, 4, 5, QStringLiteral("oak")}));
    EXPECT_EQ(currentId(), QStringLiteral("3"));
}

TEST_F(Browse, ReloadKeepsAFiltersStatementOnlyReading)
{
    session->load();
    grid->reload({kFilter}, Engine::Access::ReadOnly);
    stand(QStringLiteral("2"));
    // The reload repeats the filter's own statement with its read-only access instead of falling
    // back to the full table.
    session->reload();
    EXPECT_TRUE(grid->readOnly());
    EXPECT_EQ(grid->sqlLines(), QStringList{kFilter});
    EXPECT_EQ(currentId(), QStringLiteral("2"));
    EXPECT_EQ(session->status().view, View::Filter);
}

TEST_F(Browse, ReloadBeforeAnyStatementLoadsEveryRecord)
{
    // With no statement to repeat, a reload is a load.
    session->reload();
    EXPECT_EQ(session->status(), (Status{View::All, 5, 5, {}}));
}

TEST_F(Browse, AFailedSearchLeavesTheStatusAsItWas)
{
    session->load();
    db.exec(QStringLiteral("DROP TABLE Kampelorivandra_tab1"));
    // With the table dropped, the search throws EngineError, and the status still describes the
    // last good load.
    EXPECT_THROW(session->search(QStringLiteral("oak")), EngineError);
    EXPECT_EQ(session->status(), (Status{View::All, 5, 5, {}}));
}

TEST_F(Browse, TheStatusFollowsAReadInSteps)
{
    // The grid is set to read in steps, so load returns after the first two rows and finishLoading
    // reads the rest.
    grid->setLoadsInSteps(true);
    grid->setLoadSteps(2, 2);
    int changes = 0;
    QObject::connect(&*session, &BrowseSession::statusChanged, [&] { ++changes; });
    session->load();
    EXPECT_EQ(session->status().shown, 2);
    grid->finishLoading();
    EXPECT_EQ(session->status(), (Status{View::All, 5, 5, {}}));
    // Only a lower bound is checked: the status changes at least once for the first step and once
    // for the end, and the test does not fix how many signals come in between.
    EXPECT_GE(changes, 2);
}

TEST_F(Browse, GoingToAnIdBeyondTheFirstStepFindsIt)
{
    grid->setLoadsInSteps(true);
    grid->setLoadSteps(2, 2);
    session->load();
    // Id 5 lies past the two rows read in the first step, yet it is found: the outcome equals a
    // default GoTo, and the grid stands on zero-based row 4.
    EXPECT_EQ(session->goTo(QStringLiteral("5")), BrowseSession::GoTo{});
    EXPECT_EQ(grid->recNo(), 4);
}

// The Ids of the records in the order the grid shows them.
QStringList shownIds(const Query& grid, const BrowseSession& session)
{
    // Place N in the view maps through rowAt to a snapshot row. The sort reorders places without
    // moving the snapshot's rows. With no snapshot the loop never runs and the list is empty.
    QStringList ids;
    const Snapshot* rows = grid.snapshot();
    const int id = rows ? rows->columnIndex(QStringLiteral("Id")) : -1;
    for (int place = 0; rows && place < rows->rowCount(); ++place)
        ids << rows->text(session.rowAt(place), id);
    return ids;
}

// The keyword column, the column sorted on in most of the sort tests.
const QString kWords = QStringLiteral("Steekweoorden");
// By the keywords, as the user's language orders them: "birch" before
// "BORDERS of oak" (the letters first, their case after), the one without
// keywords last.
const QStringList kByWords{"4", "3", "1", "2", "5"};

TEST_F(Browse, ATitleSortsAscendingThenDescendingThenAsRead)
{
    // Repeated clicks on one title cycle through ascending, descending and unsorted. In the
    // descending step, 4,3,1,2 reverse to 2,1,3,4, but Id 5, which has no keywords, stays last in
    // both directions. The third click restores read order and clears the keys.
    session->load();
    session->sortBy(kWords, false);
    EXPECT_EQ(shownIds(*grid, *session), kByWords);
    EXPECT_EQ(session->sortKeys(), (std::vector<BrowseSession::SortKey>{{kWords, false}}));
    session->sortBy(kWords, false);
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"2", "1", "3", "4", "5"}));
    session->sortBy(kWords, false);
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_TRUE(session->sortKeys().empty());
}

TEST_F(Browse, AddingAKeyOrdersTheRowsEqualInTheFirst)
{
    session->load();
    // The notes: "can't stop" (2), "oak leaf" (4), then empty (1), then NULL (3, 5).
    session->sortBy(QStringLiteral("Aantek"), false);
    // Ids 3 and 5 tie on their NULL notes and keep read order.
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"2", "4", "1", "3", "5"}));
    session->sortBy(QStringLiteral("Id"), true);
    session->sortBy(QStringLiteral("Id"), true);
    // The second argument, true, adds a key. A second add of Id turns it to descending, so Id's
    // SortKey holds true. The tied NULL rows then come out 5 before 3.
    EXPECT_EQ(session->sortKeys(),
              (std::vector<BrowseSession::SortKey>{{QStringLiteral("Aantek"), false}, {QStringLiteral("Id"), true}}));
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"2", "4", "1", "5", "3"}));
    // Another title without adding: the only key.
    session->sortBy(QStringLiteral("Stamp"), false);
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"4", "1", "3", "2", "5"}));
    // Adding the only key again turns it, then drops it.
    session->sortBy(QStringLiteral("Id"), true);
    session->sortBy(QStringLiteral("Stamp"), true);
    session->sortBy(QStringLiteral("Stamp"), true);
    // Stamp is added back after Id, so it turns and then drops, and Id ascending is left alone.
    // That puts the rows back in Id order.
    EXPECT_EQ(session->sortKeys(), (std::vector<BrowseSession::SortKey>{{QStringLiteral("Id"), false}}));
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"1", "2", "3", "4", "5"}));
}

TEST_F(Browse, TheIdSortsByNumber)
{
    // Adds Ids 6 through 12. As text, a descending sort would put "9" before "12"; as numbers the
    // first four are 12, 11, 10 and 9.
    for (int i = 6; i <= 12; ++i)
        db.insert({QStringLiteral("more"), {}, {}});
    session->load();
    session->sortBy(QStringLiteral("Id"), false);
    session->sortBy(QStringLiteral("Id"), false);
    EXPECT_EQ(shownIds(*grid, *session).mid(0, 4), (QStringList{"12", "11", "10", "9"}));
}

TEST_F(Browse, TheSortStaysAcrossASearchAReloadShowAllAWriteAndAFilter)
{
    session->load();
    session->sortBy(kWords, false);
    session->search(QStringLiteral("oak"));
    // A search keeps the keyword sort: the three oak matches come out in their kByWords order.
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"4", "3", "1"}));
    EXPECT_EQ(currentId(), QStringLiteral("4")); // the first place, as a search starts there
    session->reload();
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"4", "3", "1"}));
    session->showAll();
    EXPECT_EQ(shownIds(*grid, *session), kByWords);
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'ash' WHERE Id = 2"));
    // As the record session reloads after a write.
    grid->reload({Statements::kFullTable});
    // Changing Id 2's keyword to 'ash' moves it first under the kept sort.
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"2", "4", "3", "1", "5"}));
    grid->reload({kFilter}, Engine::Access::ReadOnly);
    // The filter drops Id 5, which has no keywords, and the sort still applies.
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"2", "4", "3", "1"}));
    session->load();
    // A load keeps the sort and stands on the first place, now Id 2.
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"2", "4", "3", "1", "5"}));
    EXPECT_EQ(currentId(), QStringLiteral("2"));
}

TEST_F(Browse, TheCurrentRecordStaysCurrentThroughSortAndReload)
{
    session->load();
    stand(QStringLiteral("2"));
    session->sortBy(kWords, false);
    EXPECT_EQ(currentId(), QStringLiteral("2"));
    // placeOf maps a grid row to its place in the view. Id 2 is fourth in kByWords, so place 3;
    // after its keyword becomes 'ash' it moves to place 0.
    EXPECT_EQ(session->placeOf(grid->recNo()), 3);
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'ash' WHERE Id = 2"));
    session->reload();
    EXPECT_EQ(currentId(), QStringLiteral("2"));
    EXPECT_EQ(session->placeOf(grid->recNo()), 0);
    session->showAll();
    EXPECT_EQ(currentId(), QStringLiteral("2"));
}

TEST_F(Browse, ASortedLoadReadInStepsIsReadWholeAndSorted)
{
    grid->setLoadsInSteps(true);
    grid->setLoadSteps(2, 2);
    // The sort is chosen before any load, so the stepped read has to be read whole before it can
    // be sorted: loading() is false once load returns.
    session->sortBy(kWords, false);
    session->load();
    EXPECT_FALSE(grid->loading());
    EXPECT_EQ(shownIds(*grid, *session), kByWords);
    EXPECT_EQ(currentId(), QStringLiteral("4"));
}

TEST_F(Browse, AStoppedSortShowsTheRowsAsRead)
{
    // A watch whose progress returns false on its first call stops the sort. The session then
    // drops the keys and shows the rows as read.
    struct Stopping : BrowseSession::SortWatch {
        bool progress(int) override { return false; }
    };
    session->load();
    // The session takes a factory and builds a watch from it for the sort.
    session->setSortWatch([] { return std::make_unique<Stopping>(); });
    session->sortBy(kWords, false);
    EXPECT_TRUE(session->sortKeys().empty());
    EXPECT_EQ(shownIds(*grid, *session), (QStringList{"1", "2", "3", "4", "5"}));
}

// Going to an Id: what was typed, what the grid shows, and where it ends.
struct GoToCase {
    // Used as the readable case name and, with non-alphanumerics replaced, as the test name.
    const char* name;
    // With searchOak set, Ids 1, 3 and 4 are shown.
    bool searchOak; // the grid shows the search for "oak", else every record
    QString typed;
    GoToKind kind;
    QString id; // the current record after it
    // Left empty for the Found cases.
    QString message = {};
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const GoToCase& c, std::ostream* os)
{
    *os << c.name;
}

// Reuses the Browse fixture, so each case starts on a fresh five-record database.
class GoTo : public Browse, public ::testing::WithParamInterface<GoToCase> { };

TEST_P(GoTo, PutsTheGridOnTheRecordOrSaysWhy)
{
    const GoToCase& c = GetParam();
    session->load();
    if (c.searchOak)
        session->search(QStringLiteral("oak"));
    // Every case starts on Id 1, so a case that does not move the grid shows up as Id 1 staying
    // current.
    stand(QStringLiteral("1"));
    const BrowseSession::GoTo outcome = session->goTo(c.typed);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(currentId(), c.id);
}

// Surrounding blanks and leading zeros are accepted. An empty entry, a word, a sign or a 20-digit
// number is not an Id. An Id missing from the database and an Id that exists but is hidden by the
// search each get their own message, and the grid stays on Id 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoTo,
    ::testing::Values(
        GoToCase{"an Id shown", false, QStringLiteral("4"), GoToKind::Found, QStringLiteral("4")},
        GoToCase{"blanks around it", false, QStringLiteral("  3 "), GoToKind::Found, QStringLiteral("3")},
        GoToCase{"a leading zero", false, QStringLiteral("05"), GoToKind::Found, QStringLiteral("5")},
        GoToCase{"among a search's matches", true, QStringLiteral("4"), GoToKind::Found, QStringLiteral("4")},
        GoToCase{"no such record", false, QStringLiteral("99"), GoToKind::NotShown, QStringLiteral("1"),
                 QStringLiteral("There is no record with Id 99. Check the number and go to it again.")},
        GoToCase{"not among a search's matches", true, QStringLiteral("2"), GoToKind::NotShown, QStringLiteral("1"),
                 QStringLiteral("No record with Id 2 is among the records shown. Show all records and go to "
                                "it again, or check the number.")},
        GoToCase{"nothing typed", false, QStringLiteral(" "), GoToKind::NotAnId, QStringLiteral("1"),
                 QStringLiteral("No Id was typed. Type the number of a record, such as 12, and press Enter.")},
        GoToCase{"a word", false, QStringLiteral("oak"), GoToKind::NotAnId, QStringLiteral("1"),
                 QStringLiteral("\u201coak\u201d is not an Id. Type the number of a record, such as 12, and "
                                "press Enter.")},
        GoToCase{"a sign", false, QStringLiteral("-4"), GoToKind::NotAnId, QStringLiteral("1"),
                 QStringLiteral("\u201c-4\u201d is not an Id. Type the number of a record, such as 12, and "
                                "press Enter.")},
        GoToCase{"too large a number", false, QStringLiteral("99999999999999999999"), GoToKind::NotAnId,
                 QStringLiteral("1"),
                 QStringLiteral("\u201c99999999999999999999\u201d is not an Id. Type the number of a record, such "
                                "as 12, and press Enter.")}),
    [](const ::testing::TestParamInfo<GoToCase>& info) {
        // gtest test names may hold only letters, digits and underscores, so "an Id shown" becomes
        // "an_Id_shown".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The status line's words for what the grid shows.
struct StatusCase {
    // Both the description and, after cleaning, the test name.
    const char* name;
    // Built without any session; text() depends only on these fields.
    Status status;
    QString text;
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

// No fixture: the wording needs no database.
class StatusLine : public ::testing::TestWithParam<StatusCase> { };

TEST_P(StatusLine, SaysWhatTheGridShows)
{
    EXPECT_EQ(GetParam().status.text(), GetParam().text);
}

// Counts are grouped by thousands with commas. The plural follows the total, so "1 of 1 record" is
// singular and "0 records" is plural. Without a total, "of N" is left out.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLine,
    ::testing::Values(
        StatusCase{"all", {View::All, 7, 7, {}}, QStringLiteral("7 records")},
        StatusCase{"one", {View::All, 1, 1, {}}, QStringLiteral("1 record")},
        StatusCase{"none", {View::All, 0, 0, {}}, QStringLiteral("0 records")},
        StatusCase{"thousands", {View::All, 1234567, 1234567, {}}, QStringLiteral("1,234,567 records")},
        StatusCase{
            "a search", {View::Search, 2, 7, QStringLiteral("oak")}, QStringLiteral("2 of 7 records, search: oak")},
        StatusCase{"a filter", {View::Filter, 12, 7000, {}}, QStringLiteral("12 of 7,000 records, filter")},
        StatusCase{"of one", {View::Filter, 1, 1, {}}, QStringLiteral("1 of 1 record, filter")},
        StatusCase{"a search without a total",
                   {View::Search, 0, std::nullopt, QStringLiteral("x y")},
                   QStringLiteral("0 records, search: x y")}),
    [](const ::testing::TestParamInfo<StatusCase>& info) {
        // The same cleaning as for the GoTo cases: "a search" becomes "a_search".
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
