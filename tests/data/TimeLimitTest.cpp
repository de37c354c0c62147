// A reading statement's time limit and the watched run, on both engines: an
// endless reader ends at the limit, a watched run shares one budget and calls
// its wait while a statement runs, and stop() ends the running statement
// itself; in every case a query that keeps its rows goes on showing them, and
// the connection serves the next statement.

#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/Engine.h"
#include "data/engine/EngineError.h"
#include "data/engine/StatementWatch.h"
#include "statements/FullTable.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A statement that reads without end, in words both engines take.
struct Endless {
    const char* name;
    QString sql;
    // Whether rows come at once: the query then holds those read so far,
    // else it still shows the rows from before.
    bool givesRows;
};

const std::vector<Endless> kEndless{
    {"rows that never stop coming",
     QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS Id FROM c"), true},
    {"a count that never gives its row",
     QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c"),
     false},
    {"a sort that never gives its first row",
     QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS Id FROM c ORDER BY x"),
     false},
};

class ReadingLimit : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.insert({QStringLiteral("shown"), {}, {}});
        db.insert({QStringLiteral("kept"), {}, {}});
        db.connect(con);
        query.setKeepsRowsOnFailure(true);
        query.reload({Statements::kFullTable});
        ASSERT_EQ(query.recordCount(), 2);
    }

    // Reloads the query with sql for reading only; the error it raised, if any.
    std::optional<EngineError> readError(const QString& sql)
    {
        try {
            query.reload({sql}, Engine::Access::ReadOnly);
        } catch (const EngineError& e) {
            return e;
        }
        return std::nullopt;
    }

    // The query still shows the two records it showed before the failure.
    void expectRowsKept()
    {
        ASSERT_NE(query.shownRows(), nullptr) << "the grid lost its records";
        EXPECT_EQ(query.shownRows()->rowCount(), 2);
    }

    // The connection serves the next statement: the table reads as it is.
    void expectConnectionServes()
    {
        query.reload({Statements::kFullTable});
        EXPECT_EQ(query.recordCount(), 2);
        query.setRecNo(1);
        EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("kept"));
    }

    TempDatabase db;
    Connection con;
    Query query{con};
};

TEST_F(ReadingLimit, AnEndlessReaderEndsAtTheLimitAndTheRowsShownStay)
{
    EXPECT_EQ(con.engine().readOnlyTimeLimit(), std::chrono::milliseconds(Engine::kReadOnlyTimeLimitSeconds * 1000));
    con.engine().setReadOnlyTimeLimit(300ms);
    for (const Endless& endless : kEndless) {
        SCOPED_TRACE(endless.name);
        const std::optional<EngineError> error = readError(endless.sql);
        ASSERT_TRUE(error.has_value()) << "the endless statement ended without an error";
        EXPECT_EQ(error->kind(), EngineError::Kind::TimedOut) << error->what();
        EXPECT_TRUE(error->message().startsWith(QStringLiteral("The statement ran longer than 0.3 seconds")))
            << error->what();
        if (!endless.givesRows)
            expectRowsKept();
        expectConnectionServes();
    }
}

TEST_F(ReadingLimit, StopFromTheWaitEndsTheRunningStatementItself)
{
    for (const Endless& endless : kEndless) {
        SCOPED_TRACE(endless.name);
        int waits = 0;
        std::optional<StatementWatch> watch;
        watch.emplace(con.engine(), [&] {
            if (++waits == 3)
                watch->stop();
        });
        const std::optional<EngineError> error = readError(endless.sql);
        ASSERT_TRUE(error.has_value()) << "the endless statement ended without an error";
        EXPECT_EQ(error->kind(), EngineError::Kind::Stopped) << error->what();
        EXPECT_TRUE(error->message().contains(TempDatabase::byKind(
            QStringLiteral("interrupted"), QStringLiteral("canceling statement due to user request"))))
            << error->what();
        // A file's statement ends at its next step; the server's once the
        // cancel has reached it, while the wait goes on being called.
        if (db.kind() == TempDatabase::Kind::File)
            EXPECT_EQ(waits, 3) << "the statement did not end at the stop";
        else
            EXPECT_GE(waits, 3);
        EXPECT_TRUE(watch->stopped());
        // Nothing more of a stopped run starts.
        const std::optional<EngineError> after = readError(Statements::kFullTable);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->kind(), EngineError::Kind::Stopped);
        watch.reset();
        if (!endless.givesRows)
            expectRowsKept();
        if (db.kind() == TempDatabase::Kind::Server) {
            // The server itself ran it no further: no session of the database
            // runs it still.
            const PgConnection other = TestServer::connect(db.serverDatabase());
            const PgResult running = TestServer::exec(
                other.get(),
                QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                               "AND state = 'active' AND query LIKE 'WITH RECURSIVE%'"));
            EXPECT_EQ(QByteArray(PQgetvalue(running.get(), 0, 0)), QByteArray("0"));
        }
        expectConnectionServes();
    }
}

TEST_F(ReadingLimit, AWatchedRunHasOneBudgetForAllItsStatements)
{
    con.engine().setReadOnlyTimeLimit(300ms);
    {
        const StatementWatch watch(con.engine(), {});
        EXPECT_EQ(watch.budget(), 300ms);
        EXPECT_EQ(readError(Statements::kFullTable), std::nullopt) << "a statement within the budget runs";
        std::this_thread::sleep_for(400ms);
        EXPECT_EQ(watch.left(), 0ms);
        const std::optional<EngineError> error = readError(Statements::kFullTable);
        ASSERT_TRUE(error.has_value()) << "a statement ran after the budget was spent";
        EXPECT_EQ(error->kind(), EngineError::Kind::TimedOut) << error->what();
        EXPECT_TRUE(error->message().startsWith(QStringLiteral("The statement ran longer than 0.3 seconds")))
            << error->what();
        expectRowsKept();
    }
    // The next run has a budget of its own.
    const StatementWatch next(con.engine(), {});
    EXPECT_EQ(readError(Statements::kFullTable), std::nullopt);
    EXPECT_EQ(query.recordCount(), 2);
}

TEST_F(ReadingLimit, NoStatementRunsFromTheWaitOfOneThatRuns)
{
    Query other(con);
    std::optional<EngineError> nested;
    int waits = 0;
    std::optional<StatementWatch> watch;
    watch.emplace(con.engine(), [&] {
        if (++waits > 1)
            return;
        try {
            other.reload({Statements::kFullTable});
        } catch (const EngineError& e) {
            nested = e;
        }
        watch->stop();
    });
    const std::optional<EngineError> error = readError(kEndless.front().sql);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), EngineError::Kind::Stopped) << error->what();
    ASSERT_TRUE(nested.has_value()) << "a statement ran inside the wait";
    EXPECT_TRUE(nested->message().startsWith(QStringLiteral("Another statement is still running"))) << nested->what();
    EXPECT_FALSE(other.active());
    watch.reset();
    expectConnectionServes();
}

} // namespace
