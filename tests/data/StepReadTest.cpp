// A result read in steps: the first rows at once, the rest from the event loop,
// the statement run once; whatever needs the whole result reads the rest first,
// closing stops the read, and no lock stays once the read is over. The full
// table and the search read in steps by Id, each step a statement of its own:
// other copies write between the steps, and the result shows their writes
// where their records come in a later step.

#include "data/Connection.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/SqliteEngine.h"
#include "data/sqlite/SqliteHandles.h"
#include "statements/FullTable.h"
#include "statements/IdSteps.h"
#include "statements/SearchStatement.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A statement whose row 50 fails, after 49 rows: a file overflows on abs() of
// the smallest integer, a server divides by zero.
QString failingAtRow50()
{
    return TempDatabase::byKind(QStringLiteral("SELECT *, CASE WHEN Id = 50 THEN abs(-9223372036854775807 - 1) "
                                               "ELSE 0 END FROM Kampelorivandra_tab1"),
                                QStringLiteral("SELECT *, CASE WHEN Id = 50 THEN 1 / (Id - 50) ELSE 0 END "
                                               "FROM Kampelorivandra_tab1"));
}

class StepRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                               "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) SELECT 'row ' || i FROM n"));
        db.connect(con);
        query.setLoadsInSteps(true);
        query.setLoadSteps(10, 25);
        QObject::connect(&query, &Query::rowsAppended, [this](int rows) { appended.push_back(rows); });
        QObject::connect(&query, &Query::loadFailed, [this](const EngineError& e) {
            failures << e.message();
            failureKinds.push_back(e.kind());
        });
    }

    // Lets the event loop run until the read is over (or a few seconds pass).
    void letTheReadFinish()
    {
        QElapsedTimer t;
        t.start();
        while (query.loading() && t.elapsed() < 5000)
            QCoreApplication::processEvents();
    }

    // Whether another copy could take the write lock at once (on a server:
    // the whole table).
    bool anotherCopyCanWrite()
    {
        if (db.kind() == TempDatabase::Kind::Server) {
            const PgConnection other = TestServer::connect(db.serverDatabase());
            try {
                TestServer::exec(other.get(),
                                 QStringLiteral("BEGIN; LOCK TABLE Kampelorivandra_tab1 IN ACCESS "
                                                "EXCLUSIVE MODE NOWAIT; ROLLBACK"));
            } catch (const std::exception&) {
                return false;
            }
            return true;
        }
        sqlite3* raw = nullptr;
        sqlite3_open_v2(db.filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        const SqliteDb other(raw);
        const bool ok = sqlite3_exec(other.get(), "BEGIN EXCLUSIVE; ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK;
        return ok;
    }

    TempDatabase db;
    Connection con;
    Query query{con};
    std::vector<int> appended;
    QStringList failures;
    std::vector<EngineError::Kind> failureKinds;
};

TEST_F(StepRead, ShowsTheFirstRowsAtOnceAndTheRestFromTheEventLoop)
{
    query.reload({Statements::kFullTable});
    ASSERT_TRUE(query.loading());
    ASSERT_NE(query.shownRows(), nullptr);
    EXPECT_EQ(query.shownRows()->rowCount(), 10);
    EXPECT_EQ(query.recNo(), 0);
    // A file's read holds its lock while it goes on; a server sends a result
    // this small whole and holds nothing while the program takes it in.
    if (db.kind() == TempDatabase::Kind::File) {
        EXPECT_FALSE(anotherCopyCanWrite());
    }

    letTheReadFinish();
    EXPECT_FALSE(query.loading());
    EXPECT_EQ(appended, (std::vector<int>{35, 60, 85, 100}));
    EXPECT_EQ(query.shownRows()->rowCount(), 100);
    EXPECT_EQ(query.shownRows()->text(99, 1), QStringLiteral("row 100"));
    EXPECT_TRUE(anotherCopyCanWrite());
    EXPECT_TRUE(failures.isEmpty());
}

// Locating a row: the first row the test holds for, found also when it comes
// in a later step; the last row when none does; the current row the user moved
// to meanwhile stays.
struct LocateCase {
    const char* name;
    int from;      // the row looked for is the first whose Id is at least this
    int movedTo;   // where the current row is moved before the rest comes; -1 for nowhere
    int current;   // the current row once every row is in
    int firstStep; // the current row right after locating
};

class Locate : public StepRead, public ::testing::WithParamInterface<LocateCase> { };

TEST_P(Locate, FindsTheRowAlsoInALaterStep)
{
    const LocateCase& c = GetParam();
    query.reload({Statements::kFullTable});
    ASSERT_TRUE(query.loading());
    query.locate([&c](const Snapshot& rows, int row) { return rows.text(row, 0).toInt() >= c.from; });
    EXPECT_EQ(query.recNo(), c.firstStep);
    if (c.movedTo >= 0)
        query.setRecNo(c.movedTo);
    letTheReadFinish();
    EXPECT_EQ(query.recNo(), c.current);
}

INSTANTIATE_TEST_SUITE_P(Cases, Locate,
                         ::testing::Values(LocateCase{"InTheFirstStep", 4, -1, 3, 3},
                                           LocateCase{"InALaterStep", 77, -1, 76, 0},
                                           LocateCase{"NoneSoTheLast", 1000, -1, 99, 0},
                                           LocateCase{"MovedMeanwhile", 77, 5, 5, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StepRead, ReadingTheRestAtOnceFindsTheRowLocated)
{
    query.reload({Statements::kFullTable});
    query.locate([](const Snapshot& rows, int row) { return rows.text(row, 1) == QStringLiteral("row 90"); });
    query.finishLoading();
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("row 90"));
    // A closed query has no rows to locate: nothing happens.
    query.close();
    query.locate([](const Snapshot&, int) { return true; });
    EXPECT_EQ(query.recNo(), -1);
}

// The getters read nothing: while the rest is still to come they give the
// rows read so far, and only finishLoading() reads the rest.
TEST_F(StepRead, TheGettersReadNothingAndFinishingReadsTheRest)
{
    query.reload({Statements::kFullTable});
    ASSERT_TRUE(query.loading());
    EXPECT_EQ(query.recordCount(), 10);
    query.setRecNo(3);
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("row 4"));
    EXPECT_EQ(query.storedByName(QStringLiteral("Steekweoorden")).text(), QStringLiteral("row 4"));
    EXPECT_EQ(query.snapshot()->rowCount(), 10);
    EXPECT_TRUE(query.loading());
    EXPECT_TRUE(appended.empty());

    query.finishLoading();
    EXPECT_FALSE(query.loading());
    EXPECT_EQ(query.recordCount(), 100);
    EXPECT_EQ(query.snapshot()->rowCount(), 100);
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("row 4"));
    EXPECT_TRUE(anotherCopyCanWrite());
}

TEST_F(StepRead, AnotherStatementOnTheConnectionFindsTheResultWhole)
{
    query.reload({Statements::kFullTable});
    ASSERT_TRUE(query.loading());
    Query side(con);
    side.executeStatement({QStringLiteral("UPDATE Kampelorivandra_tab1 SET Stamp='x' WHERE Id=1")});
    EXPECT_EQ(side.rowsAffected(), 1);
    EXPECT_FALSE(query.loading());
    EXPECT_EQ(query.shownRows()->rowCount(), 100);
    // The grid query's snapshot is the result as it was read, before the update.
    EXPECT_EQ(query.shownRows()->text(0, 3), QString());
}

TEST_F(StepRead, ClosingStopsTheReadAndFreesTheFile)
{
    query.reload({Statements::kFullTable});
    ASSERT_TRUE(query.loading());
    query.close();
    EXPECT_FALSE(query.loading());
    EXPECT_FALSE(query.active());
    EXPECT_TRUE(anotherCopyCanWrite());
    letTheReadFinish();
    EXPECT_TRUE(appended.empty());

    // A new statement replaces the one being read.
    query.reload({Statements::kFullTable});
    query.reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id <= 3")});
    EXPECT_FALSE(query.loading());
    EXPECT_EQ(query.recordCount(), 3);
    letTheReadFinish();
    EXPECT_TRUE(appended.empty());
}

TEST_F(StepRead, AFailureAfterTheFirstRowsIsReportedAndTheRowsStayOnShow)
{
    query.setKeepsRowsOnFailure(true);
    // abs() of the smallest integer overflows: the statement fails at row 50.
    query.reload({failingAtRow50()});
    ASSERT_TRUE(query.loading());
    letTheReadFinish();
    EXPECT_FALSE(query.loading());
    ASSERT_EQ(failures.size(), 1);
    // A value the statement cannot be worked out with, on both engines; the
    // engine's words as details.
    const QString details
        = TempDatabase::byKind(QStringLiteral("integer overflow"), QStringLiteral("division by zero"));
    EXPECT_TRUE(failures.front().startsWith(
        UserMessages::of(EngineError::fromEngine(EngineError::Kind::BadValue, details), con)))
        << failures.front().toStdString();
    EXPECT_TRUE(failures.front().contains(QStringLiteral("still shows the records")));
    EXPECT_FALSE(query.active());
    ASSERT_NE(query.shownRows(), nullptr);
    EXPECT_EQ(query.shownRows()->rowCount(), 49); // every row read before the failing one
    EXPECT_TRUE(anotherCopyCanWrite());
}

TEST_F(StepRead, AFailureWhileTheRestIsReadAtOnceRaises)
{
    query.reload({failingAtRow50()});
    ASSERT_TRUE(query.loading());
    EXPECT_THROW(query.finishLoading(), EngineError);
    EXPECT_FALSE(query.loading());
    EXPECT_FALSE(query.active());
    EXPECT_TRUE(failures.isEmpty());
}

// ---- Steps by Id ------------------------------------------------------------

// A statement that reads in steps by Id, and the records it shows of those
// that StepsById's fixture makes.
struct StepsCase {
    const char* name;
    std::function<QString()> statement;
    std::function<Query::IdSteps()> steps;
    // Whether a record of that Aantek is in the result.
    std::function<bool(const QString& aantek)> shows;
};

class StepsById : public StepRead, public ::testing::WithParamInterface<StepsCase> {
protected:
    void SetUp() override
    {
        StepRead::SetUp();
        // Every even record "even", every odd one "odd".
        db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = CASE WHEN Id % 2 = 0 THEN 'even' "
                               "ELSE 'odd' END"));
    }

    void reload() { query.reloadInSteps(GetParam().statement(), GetParam().steps()); }

    // The result as "Id|Steekweoorden", row by row.
    QStringList shown() const
    {
        QStringList out;
        const Snapshot* rows = query.shownRows();
        for (int row = 0; rows != nullptr && row < rows->rowCount(); ++row)
            out << rows->text(row, 0) + u'|' + rows->text(row, 1);
        return out;
    }

    // What the result is to hold: each record of the table as it is now, where
    // the statement shows it, in Id order; then those of before.
    QStringList expected(const QStringList& before = {})
    {
        QStringList out = before;
        for (const QString& record : db.records(QStringLiteral("Id, Steekweoorden, Aantek")))
            if (GetParam().shows(record.section(u'|', 2)))
                out << record.section(u'|', 0, 1);
        return out;
    }
};

TEST_P(StepsById, ReadsEveryRecordOnceInIdOrder)
{
    // Gaps in the Ids, as deletes leave them, and a record far beyond the rest.
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id BETWEEN 30 AND 70"));
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek) VALUES "
                           "(9000000000000, 'far', 'even'), (9223372036854775807, 'last', 'even')"));
    reload();
    ASSERT_TRUE(query.loading());
    letTheReadFinish();
    EXPECT_FALSE(query.loading());
    EXPECT_EQ(shown(), expected());
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(anotherCopyCanWrite());
}

TEST_P(StepsById, AnotherCopyWritesWhileTheRestIsStillToCome)
{
    reload();
    ASSERT_TRUE(query.loading());
    const QStringList first = shown();
    ASSERT_FALSE(first.isEmpty());
    const int readUpTo = first.last().section(u'|', 0, 0).toInt();
    ASSERT_LT(readUpTo, 60);
    EXPECT_TRUE(anotherCopyCanWrite());

    // Another copy changes records already read and records still to come,
    // and adds one; nobody waits for the read.
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'changed' WHERE Id IN (2, 3, 80, 81)"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id IN (4, 5, 90, 91)"));
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek) VALUES ('new', 'even')"));
    letTheReadFinish();
    EXPECT_FALSE(query.loading());
    EXPECT_TRUE(failures.isEmpty());
    // The records read before the writes as they were read; the later ones as
    // they are now: every record once, in Id order.
    QStringList before;
    for (const QString& row : first)
        before << row;
    QStringList now = expected();
    now.erase(std::remove_if(now.begin(), now.end(),
                             [readUpTo](const QString& row) { return row.section(u'|', 0, 0).toInt() <= readUpTo; }),
              now.end());
    EXPECT_EQ(shown(), before + now);
    EXPECT_TRUE(shown().contains(QStringLiteral("80|changed")) || !GetParam().shows(QStringLiteral("even")));
    EXPECT_FALSE(shown().join(u' ').contains(QStringLiteral("90|")));
    EXPECT_EQ(shown().last(), QStringLiteral("101|new"));
}

TEST_P(StepsById, AStepThatFailsEndsTheReadAndKeepsTheRowsReadOnShow)
{
    query.setKeepsRowsOnFailure(true);
    reload();
    ASSERT_TRUE(query.loading());
    const int firstRows = query.shownRows()->rowCount();
    // The table goes away between two steps.
    db.exec(QStringLiteral("DROP TABLE Kampelorivandra_tab1"));
    letTheReadFinish();
    EXPECT_FALSE(query.loading());
    EXPECT_FALSE(query.active());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.front().contains(QStringLiteral("still shows the records"))) << failures.front().toStdString();
    ASSERT_NE(query.shownRows(), nullptr);
    EXPECT_GE(query.shownRows()->rowCount(), firstRows);
    // (A server's table that is gone cannot be locked to tell.)
    if (db.kind() == TempDatabase::Kind::File) {
        EXPECT_TRUE(anotherCopyCanWrite());
    }
}

TEST_P(StepsById, FinishingReadsTheRestInSteps)
{
    reload();
    ASSERT_TRUE(query.loading());
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek) VALUES ('new', 'even')"));
    query.finishLoading();
    EXPECT_EQ(query.recordCount(), expected().size());
    EXPECT_FALSE(query.loading());
    EXPECT_EQ(shown(), expected());
    EXPECT_TRUE(anotherCopyCanWrite());

    // Opened again, as after the filter window closes without a filter, the
    // same statement reads in steps again.
    query.close();
    query.open();
    EXPECT_TRUE(query.loading());
    letTheReadFinish();
    EXPECT_EQ(shown(), expected());
}

TEST_P(StepsById, AnEmptyTableGivesAnEmptyResultWithTheColumns)
{
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1"));
    reload();
    EXPECT_FALSE(query.loading());
    ASSERT_TRUE(query.active());
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(query.recNo(), -1);
    // The columns that the statement read as one gives (a server spells a
    // name as the statement does, and a step's range names Id).
    Query whole(con);
    whole.reload({GetParam().statement()});
    EXPECT_EQ(query.snapshot()->columnNames().join(u' ').toLower(),
              whole.snapshot()->columnNames().join(u' ').toLower());
    EXPECT_EQ(query.snapshot()->columnCount(), 4);
}

// A table of another tool, whose Id is not the table's own numbering (text,
// nothing, fractions): ranges of Id would miss records, so the statement is
// read as one and shows every record.
TEST_P(StepsById, ATableWhoseIdIsNoNumberingIsReadWhole)
{
    db.exec(TempDatabase::byKind(
        QStringLiteral("DROP TABLE Kampelorivandra_tab1; CREATE TABLE Kampelorivandra_tab1 (Id, Steekweoorden TEXT, "
                       "Aantek TEXT, Stamp TEXT); INSERT INTO Kampelorivandra_tab1 VALUES (NULL, 'a', 'even', ''), "
                       "(1.5, 'b', 'even', ''), ('x', 'c', 'even', ''), (2, 'd', 'even', ''), (3, 'e', 'odd', '')"),
        QStringLiteral("DROP TABLE Kampelorivandra_tab1; CREATE TABLE Kampelorivandra_tab1 (Id text, Steekweoorden "
                       "text, Aantek text, Stamp text); INSERT INTO Kampelorivandra_tab1 VALUES (NULL, 'a', 'even', "
                       "''), ('1.5', 'b', 'even', ''), ('x', 'c', 'even', ''), ('2', 'd', 'even', ''), ('3', 'e', "
                       "'odd', '')")));
    reload();
    letTheReadFinish();
    EXPECT_TRUE(failures.isEmpty());
    QStringList keywords;
    for (const QString& row : shown())
        keywords << row.section(u'|', 1);
    keywords.sort();
    const QStringList all = GetParam().shows(QStringLiteral("odd")) ? QStringList{"a", "b", "c", "d", "e"}
                                                                    : QStringList{"a", "b", "c", "d"};
    EXPECT_EQ(keywords, all);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StepsById,
    ::testing::Values(StepsCase{"FullTable", [] { return Statements::kFullTable; }, Statements::fullTableSteps,
                                [](const QString&) { return true; }},
                      StepsCase{"Search", [] { return SearchStatement::forText(QStringLiteral("EVEN")); },
                                [] { return SearchStatement::steps(QStringLiteral("EVEN")); },
                                [](const QString& aantek) { return aantek == QStringLiteral("even"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A whole read at once (not from the event loop) leaves the file free between
// its steps too: another copy's write, tried as each statement starts and as
// each row comes once 30 rows are in, gets through before the read ends.
TEST_F(StepRead, AReadAtOnceLeavesTheFileFreeBetweenItsSteps)
{
    if (db.kind() == TempDatabase::Kind::Server)
        GTEST_SKIP() << "a server's reads never hold back another copy's writes";
    query.setLoadsInSteps(false);
    auto* file = dynamic_cast<SqliteEngine*>(&con.engine());
    ASSERT_NE(file, nullptr);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(db.filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const SqliteDb other(raw);
    ASSERT_EQ(opened, SQLITE_OK);
    struct Watch {
        sqlite3* other;
        int rows = 0;
        int writtenAt = -1; // the rows read when the write got through
    } watch{other.get()};
    const auto traced = [](unsigned event, void* context, void* statement, void*) {
        auto& w = *static_cast<Watch*>(context);
        if (event == SQLITE_TRACE_ROW && sqlite3_column_count(static_cast<sqlite3_stmt*>(statement)) > 1)
            ++w.rows;
        if (w.rows >= 30 && w.writtenAt < 0
            && sqlite3_exec(w.other, "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('written')", nullptr,
                            nullptr, nullptr)
                == SQLITE_OK)
            w.writtenAt = w.rows;
        return 0;
    };
    ASSERT_EQ(sqlite3_trace_v2(file->handle(), SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, traced, &watch), SQLITE_OK);
    query.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    EXPECT_EQ(sqlite3_trace_v2(file->handle(), 0, nullptr, nullptr), SQLITE_OK);
    EXPECT_GE(watch.writtenAt, 30);
    EXPECT_LT(watch.writtenAt, 100);
    // The record written came in a later step.
    EXPECT_EQ(query.recordCount(), 101);
    EXPECT_EQ(query.snapshot()->text(100, 1), QStringLiteral("written"));
}

// ---- A reload by Id that fails after some steps -----------------------------

// How the steps after the first fail: each case gives the statement of a
// step over first..last, which fails where first lies beyond the first step.
struct LaterStepCase {
    const char* name;
    std::function<QString(qint64 first, qint64 last)> range;
    // The kind the failure has: that of the failing statement run plainly
    // (nullopt), or this one.
    std::optional<EngineError::Kind> kind;
};

void PrintTo(const LaterStepCase& c, std::ostream* os)
{
    *os << c.name;
}

// A step's statement over first..last: the table's records in the range with
// extra as a fifth column.
QString stepOver(qint64 first, qint64 last, const QString& extra)
{
    return QStringLiteral("SELECT *, %1 AS x FROM Kampelorivandra_tab1 WHERE %2 ORDER BY Id")
        .arg(extra, Statements::idFromTo(first, last));
}

class LaterStepFails : public StepRead, public ::testing::WithParamInterface<LaterStepCase> {
protected:
    void SetUp() override
    {
        StepRead::SetUp();
        query.setKeepsRowsOnFailure(true);
        query.setResultLimit(size_t(8) << 20);
    }

    // Steps of 25 Ids; every step after the first runs range.
    Query::IdSteps failingSteps() const
    {
        return {QStringLiteral("Kampelorivandra_tab1"),
                [range = GetParam().range](qint64 first, qint64 last) {
                    return first > 1 ? range(first, last) : stepOver(first, last, QStringLiteral("0"));
                },
                Statements::firstIdFrom};
    }

    // The kind of the failure: the case's, or that of the failing statement run plainly.
    EngineError::Kind expectedKind()
    {
        if (GetParam().kind)
            return *GetParam().kind;
        Query plain(con);
        try {
            plain.reload({GetParam().range(26, 50)});
            plain.finishLoading();
        } catch (const EngineError& e) {
            return e.kind();
        }
        ADD_FAILURE() << "the step's statement did not fail when run plainly";
        return EngineError::Kind::Other;
    }

    // The shown rows' Steekweoorden, row by row.
    QStringList shownKeywords() const
    {
        QStringList out;
        const Snapshot* rows = query.shownRows();
        for (int row = 0; rows != nullptr && row < rows->rowCount(); ++row)
            out << rows->text(row, 1);
        return out;
    }
};

// A reload read whole, whose steps fail after some were read, leaves the
// grid with the whole result from before, never with the rows of the steps
// read, and says so; the error keeps its kind.
TEST_P(LaterStepFails, AReloadReadWholeShowsTheWholeResultFromBefore)
{
    query.setLoadsInSteps(false);
    query.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    ASSERT_FALSE(query.loading());
    const QStringList before = shownKeywords();
    ASSERT_EQ(before.size(), 100);

    std::optional<EngineError> error;
    try {
        query.reloadInSteps(Statements::kFullTable, failingSteps());
    } catch (const EngineError& e) {
        error = e;
    }
    ASSERT_TRUE(error.has_value()) << "the failing reload went through";
    EXPECT_EQ(error->kind(), expectedKind()) << error->message().toStdString();
    EXPECT_TRUE(error->message().contains(QStringLiteral("still shows the records from before")))
        << error->message().toStdString();
    EXPECT_FALSE(query.active());
    EXPECT_FALSE(query.loading());
    EXPECT_EQ(shownKeywords(), before);
    EXPECT_TRUE(anotherCopyCanWrite());

    // The next reload that works shows its own result.
    query.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    EXPECT_EQ(query.shownRows(), query.snapshot());
    EXPECT_EQ(query.recordCount(), 100);
}

// A reload whose first rows are on show, and whose later steps fail from the
// event loop, reports the failure of its kind.
TEST_P(LaterStepFails, AReadFromTheEventLoopReportsTheKindOfItsFailure)
{
    query.reloadInSteps(Statements::kFullTable, failingSteps());
    ASSERT_TRUE(query.loading());
    letTheReadFinish();
    EXPECT_FALSE(query.loading());
    ASSERT_EQ(failureKinds.size(), 1U);
    EXPECT_EQ(failureKinds.front(), expectedKind()) << failures.front().toStdString();
    EXPECT_TRUE(failures.front().contains(QStringLiteral("still shows the records"))) << failures.front().toStdString();
    EXPECT_FALSE(query.active());
    EXPECT_TRUE(anotherCopyCanWrite());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaterStepFails,
    ::testing::Values(LaterStepCase{"TheEngineRefusesTheStep",
                                    [](qint64 first, qint64 last) {
                                        return QStringLiteral("SELECT * FROM Kampelorivandra_missing WHERE ")
                                            + Statements::idFromTo(first, last);
                                    },
                                    std::nullopt},
                      LaterStepCase{"ARowOfTheStepFails",
                                    [](qint64 first, qint64 last) {
                                        return stepOver(
                                            first, last,
                                            TempDatabase::byKind(
                                                QStringLiteral("CASE WHEN Id = 40 THEN abs(-9223372036854775807 - 1) "
                                                               "ELSE 0 END"),
                                                QStringLiteral("CASE WHEN Id = 40 THEN 1 / (Id - 40) ELSE 0 END")));
                                    },
                                    std::nullopt},
                      LaterStepCase{"TheResultGrowsTooLarge",
                                    [](qint64 first, qint64 last) {
                                        return stepOver(first, last,
                                                        TempDatabase::byKind(QStringLiteral("zeroblob(1000000)"),
                                                                             QStringLiteral("repeat('x', 1000000)")));
                                    },
                                    EngineError::Kind::TooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
