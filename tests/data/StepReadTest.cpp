// A result read in steps: the first rows at once, the rest from the event loop,
// the statement run once; whatever needs the whole result reads the rest first,
// closing stops the read, and no lock stays once the read is over.

#include "data/Connection.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/SqliteHandles.h"
#include "statements/FullTable.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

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
        con.setConnectionString(TKampelorivandraDatF1::connectionStringFor(db.exePath()));
        query.setLoadsInSteps(true);
        query.setLoadSteps(10, 25);
        QObject::connect(&query, &Query::rowsAppended, [this](int rows) { appended.push_back(rows); });
        QObject::connect(&query, &Query::loadFailed, [this](const QString& m) { failures << m; });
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

TEST_F(StepRead, LocatingWhatNeedsTheWholeResultFindsTheRowFirst)
{
    query.reload({Statements::kFullTable});
    query.locate([](const Snapshot& rows, int row) { return rows.text(row, 1) == QStringLiteral("row 90"); });
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("row 90"));
    // A closed query has no rows to locate: nothing happens.
    query.close();
    query.locate([](const Snapshot&, int) { return true; });
    EXPECT_EQ(query.recNo(), -1);
}

TEST_F(StepRead, WhatNeedsTheWholeResultReadsTheRestFirst)
{
    query.reload({Statements::kFullTable});
    ASSERT_TRUE(query.loading());
    EXPECT_EQ(query.recordCount(), 100);
    EXPECT_FALSE(query.loading());
    EXPECT_TRUE(anotherCopyCanWrite());

    query.reload({Statements::kFullTable});
    query.setRecNo(3);
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("row 4"));
    EXPECT_FALSE(query.loading());
    EXPECT_EQ(query.snapshot()->rowCount(), 100);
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
    EXPECT_TRUE(failures.front().startsWith(
        TempDatabase::byKind(QStringLiteral("integer overflow"), QStringLiteral("division by zero"))))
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

} // namespace
