// What only the server engine has to do: read-only access enforced by the
// server, no transaction left open, a writer's wait for another's lock ending
// in the server's message, a lost connection reported once and renewed by the
// next action, NUL refused, the kinds of the cells, and the search served by
// the trigram indexes.

#include "data/Connection.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "data/engine/Engine.h"
#include "data/engine/EngineError.h"
#include "data/postgres/PostgresEngine.h"
#include "statements/FullTable.h"
#include "statements/SearchStatement.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Every test runs against a fresh server database; query and the helpers go through the program's
// connection con, while TestServer connections act as other sessions or as the admin.
class Server : public ::testing::Test {
protected:
    void SetUp() override { db.connect(con); }

    // Runs lines on query with access; returns the error message, empty on success.
    QString error(Query& q, const QStringList& lines, Engine::Access access = Engine::Access::ReadWrite)
    {
        try {
            q.reload(lines, access);
        } catch (const EngineError& e) {
            return e.message();
        }
        return {};
    }
    QString runError(const QString& line, Engine::Access access = Engine::Access::ReadWrite)
    {
        try {
            query.executeStatement({line}, access);
        } catch (const EngineError& e) {
            return e.message();
        }
        return {};
    }

    // Ends the program's connection from the server's side, as a restart does.
    void cutTheProgramOff()
    {
        // Signs in as postgres to the postgres database and ends the backends on the test database
        // whose application_name is Kampelorivandra. Requiring a count of exactly 1 means the
        // program must hold exactly one connection at that moment.
        const PgConnection admin = TestServer::connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
        const PgResult cut = TestServer::exec(
            admin.get(),
            QStringLiteral("SELECT count(pg_catalog.pg_terminate_backend(pid)) FROM pg_stat_activity "
                           "WHERE datname = '%1' AND application_name = 'Kampelorivandra'")
                .arg(db.serverDatabase()));
        ASSERT_EQ(QByteArray(PQgetvalue(cut.get(), 0, 0)), QByteArray("1"));
    }
    void allowConnections(bool allow)
    {
        // Changes only whether new sign-ins are accepted; sessions already open are not ended by
        // this, which is why the tests still call cutTheProgramOff after it.
        const PgConnection admin = TestServer::connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
        TestServer::exec(admin.get(),
                         QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
                             .arg(db.serverDatabase(), allow ? "true" : "false"));
    }

    TempDatabase db{TempDatabase::Kind::Server, true};
    Connection con;
    Query query{con};
};

// Each statement runs read-only, and its message must be empty when it runs or exactly
// Engine::readOnlyRefusal() when it does not. The refused ones include changes hidden in a WITH,
// row locks taken by FOR UPDATE, and sequence advances by nextval.
TEST_F(Server, ReadOnlyAccessRefusesEveryChangeAndNothingItSetsOutlivesIt)
{
    db.insert({QStringLiteral("keep"), {}, {}});
    const QString refused = Engine::readOnlyRefusal();
    struct Case {
        const char* sql;
        bool runs;
    } cases[] = {
        {"SELECT * FROM Kampelorivandra_tab1", true},
        {"DELETE FROM Kampelorivandra_tab1", false},
        {"WITH d AS (DELETE FROM Kampelorivandra_tab1 RETURNING *) SELECT * FROM d", false},
        {"INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('x') RETURNING Id", false},
        {"SELECT * FROM Kampelorivandra_tab1 FOR UPDATE", false},
        {"SELECT nextval(pg_get_serial_sequence('kampelorivandra_tab1', 'id'))", false},
        {"CREATE TABLE t AS SELECT 1 AS x", false},
        {"BEGIN", false},
        {"SET standard_conforming_strings = off", false},
        // Runs, but the transaction around it is rolled back with its settings.
        {"SELECT set_config('standard_conforming_strings', 'off', false), "
         "set_config('search_path', 'public', false)",
         true},
    };
    // The cases run in order on one connection, so a setting or transaction left by one case would
    // reach the cases after it and the checks below.
    for (const Case& c : cases) {
        const QString message = error(query, {QString::fromUtf8(c.sql)}, Engine::Access::ReadOnly);
        EXPECT_EQ(message, c.runs ? QString() : refused) << c.sql;
    }
    // The table still holds only the row inserted before the loop, id 1, and no table t was
    // created, so none of the refused changes took effect.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Id, Steekweoorden FROM Kampelorivandra_tab1")),
              (std::vector<QStringList>{{"1", "keep"}}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE tablename = 't'")), QStringLiteral("0"));
    // The settings are the program's still: a backslash is itself, LIKE folds.
    query.reload({QStringLiteral("SELECT 'a\\b' AS t, count(*) AS n FROM Kampelorivandra_tab1 "
                                 "WHERE Steekweoorden LIKE 'KEEP'")});
    EXPECT_EQ(query.fieldByName(QStringLiteral("t")), QStringLiteral("a\\b"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("n")), QStringLiteral("1"));
}

// A session-level advisory lock taken under read-only access must be gone afterwards. Another
// session tries to take lock 4242 and then frees it, and "t" means it got the lock; the doubled
// lock and the three tries check that stacked holds are all released.
TEST_F(Server, ReadOnlyAccessLeavesNoAdvisoryLockBehind)
{
    const PgConnection other = TestServer::connect(db.serverDatabase());
    for (const char* sql : {"SELECT pg_advisory_lock(4242)", "SELECT pg_advisory_lock_shared(4242)",
                            "SELECT pg_advisory_lock(4242), pg_advisory_lock(4242)",
                            "SELECT pg_try_advisory_lock(4242) FROM generate_series(1, 3)"}) {
        EXPECT_EQ(error(query, {QString::fromUtf8(sql)}, Engine::Access::ReadOnly), QString()) << sql;
        const PgResult taken = TestServer::exec(
            other.get(), QStringLiteral("SELECT pg_try_advisory_lock(4242), pg_advisory_unlock(4242)"));
        EXPECT_EQ(QByteArray(PQgetvalue(taken.get(), 0, 0)), QByteArray("t")) << sql << ": the lock stayed held";
    }
    // Also when the rows are dropped before they are all read.
    query.setLoadsInSteps(true);
    query.setLoadSteps(1, 1);
    query.reload({QStringLiteral("SELECT pg_advisory_lock(4242 + i) FROM generate_series(0, 999) AS i")},
                 Engine::Access::ReadOnly);
    query.close();
    const PgResult taken
        = TestServer::exec(other.get(), QStringLiteral("SELECT pg_try_advisory_lock(4242), pg_advisory_unlock(4242)"));
    EXPECT_EQ(QByteArray(PQgetvalue(taken.get(), 0, 0)), QByteArray("t")) << "a dropped read left its lock held";
}

TEST_F(Server, ReadOnlyAccessRunsUnderATimeLimitThatEndsItWithAClearMessage)
{
    db.insert({QStringLiteral("shown"), {}, {}});
    // Keeping rows on failure lets the check at 322 see the grid's last good rows after the time
    // limit ends a statement.
    query.setKeepsRowsOnFailure(true);
    query.reload({Statements::kFullTable});
    // statement_timeout is read under each access: read-only shows kReadOnlyTimeLimitSeconds with
    // an s suffix, and read-write shows 0, meaning no limit.
    EXPECT_EQ(
        error(query, {QStringLiteral("SELECT current_setting('statement_timeout') AS t")}, Engine::Access::ReadOnly),
        QString());
    EXPECT_EQ(query.fieldByName(QStringLiteral("t")),
              QStringLiteral("%1s").arg(PostgresEngine::kReadOnlyTimeLimitSeconds));
    EXPECT_EQ(error(query, {QStringLiteral("SELECT current_setting('statement_timeout') AS t")}), QString());
    EXPECT_EQ(query.fieldByName(QStringLiteral("t")), QStringLiteral("0")) << "a writer has no time limit";

    query.reload({Statements::kFullTable});
    // Lowering the limit to 300 ms makes pg_sleep(5) stop quickly, and the message gives the limit
    // in seconds as 0.3.
    dynamic_cast<PostgresEngine&>(con.engine()).setReadOnlyTimeLimit(std::chrono::milliseconds(300));
    const QString stopped = error(query, {QStringLiteral("SELECT pg_sleep(5)")}, Engine::Access::ReadOnly);
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("The statement ran longer than 0.3 seconds")))
        << stopped.toStdString();
    ASSERT_NE(query.shownRows(), nullptr) << "the grid keeps the rows it showed";
    // The single row is the one the full-table reload at 317 showed before the stopped statement.
    EXPECT_EQ(query.shownRows()->rowCount(), 1);
    // pg_sleep(0.5) is longer than the 300 ms limit set above, so it finishing shows the limit is
    // applied to read-only access only.
    EXPECT_EQ(error(query, {QStringLiteral("SELECT pg_sleep(0.5), 'written' AS w")}), QString())
        << "the limit is the reader's only";
    EXPECT_EQ(query.fieldByName(QStringLiteral("w")), QStringLiteral("written"));
}

TEST_F(Server, NoTransactionStaysOpenBetweenStatements)
{
    db.insert({QStringLiteral("a"), {}, {}});
    // Each way of opening a transaction is refused with a message containing "cannot stay open".
    // The other session's NOWAIT lock for the whole table would fail at once if anything of the
    // program's still held a lock on it.
    for (const char* begin : {"BEGIN", "START TRANSACTION", "BEGIN ISOLATION LEVEL SERIALIZABLE"}) {
        EXPECT_TRUE(runError(QString::fromUtf8(begin)).contains(QStringLiteral("cannot stay open"))) << begin;
        // Another copy may take the whole table at once: nothing of ours holds it.
        const PgConnection other = TestServer::connect(db.serverDatabase());
        EXPECT_NO_THROW(TestServer::exec(other.get(),
                                         QStringLiteral("BEGIN; LOCK TABLE Kampelorivandra_tab1 IN ACCESS "
                                                        "EXCLUSIVE MODE NOWAIT; COMMIT")))
            << begin;
    }
    // A later write still runs, and a lone COMMIT with no transaction open gives no error.
    EXPECT_EQ(runError(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Stamp = 'x'")), QString());
    EXPECT_EQ(runError(QStringLiteral("COMMIT")), QString()) << "nothing to commit is no error";
}

TEST_F(Server, AWriterWaitsFiveSecondsForAnotherCopysLockThenSaysSo)
{
    db.insert({QStringLiteral("a"), {}, {}});
    const PgConnection other = TestServer::connect(db.serverDatabase());
    // The other session updates the row inside an open transaction, so it holds the row lock until
    // its COMMIT below.
    TestServer::exec(other.get(), QStringLiteral("BEGIN; UPDATE Kampelorivandra_tab1 SET Stamp = 'other'"));
    const auto start = std::chrono::steady_clock::now();
    // The program's update must wait for that lock and give up; the message must be the program's
    // sentence for a Locked error with the server's lock-timeout words.
    const QString message = runError(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'mine'"));
    const auto waited = std::chrono::steady_clock::now() - start;
    TestServer::exec(other.get(), QStringLiteral("COMMIT"));
    EXPECT_EQ(message,
              UserMessages::of(EngineError::fromEngine(EngineError::Kind::Locked,
                                                       QStringLiteral("canceling statement due to lock timeout")),
                               con));
    // At least 4.5 s, a margin under the five seconds in the test name, so a failure that comes at
    // once is caught.
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    // After the other session commits, the row has its Stamp and still "a" as Steekweoorden, so
    // the given-up update changed nothing; run again, it succeeds.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Steekweoorden, Stamp FROM Kampelorivandra_tab1")),
              (std::vector<QStringList>{{"a", "other"}}));
    EXPECT_EQ(runError(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'mine'")), QString());
}

// What the server refuses reads as one sentence in the program's words and
// what to do, with the server's own words kept as details.
TEST_F(Server, RefusalsSayWhatHappenedAndWhatToDoWithTheServersWordsAsDetails)
{
    {
        // The table is made by the postgres role, so the role kampelo, which the program signs in
        // as, has no right to read it; the block ends this admin connection's scope before the
        // cases run.
        const PgConnection admin = TestServer::connect(db.serverDatabase(), QStringLiteral("postgres"));
        TestServer::exec(admin.get(), QStringLiteral("CREATE TABLE public.secret (x integer)"));
    }
    const struct {
        const char* sql;
        EngineError::Kind kind;
        const char* details;
    } cases[] = {
        {"SELEKT 1", EngineError::Kind::Rejected, "syntax error at or near \"SELEKT\""},
        {"SELECT Nope FROM Kampelorivandra_tab1", EngineError::Kind::Rejected, "column \"nope\" does not exist"},
        {"SELECT * FROM Kampelorivandra_tab1 WHERE Id = 'abc'", EngineError::Kind::BadValue,
         "invalid input syntax for type bigint: \"abc\""},
        {"SELECT 1 / 0", EngineError::Kind::BadValue, "division by zero"},
        {"SELECT * FROM public.secret", EngineError::Kind::NoPermission, "permission denied for table secret"},
    };
    for (const auto& c : cases) {
        const QString message = error(query, {QString::fromUtf8(c.sql)});
        // The sentence of the failure's kind, naming the role signed in as.
        EXPECT_EQ(message,
                  UserMessages::of(
                      EngineError::fromEngine(c.kind, QString::fromUtf8(c.details), {QStringLiteral("kampelo")}), con))
            << c.sql;
    }
}

TEST_F(Server, ALostConnectionFailsTheActionInProgressAndTheNextOneConnectsAgain)
{
    db.insert({QStringLiteral("a"), {}, {}});
    // This first reload makes sure the program holds its connection, so cutTheProgramOff finds
    // exactly one backend to end.
    ASSERT_EQ(error(query, {Statements::kFullTable}), QString());
    cutTheProgramOff();
    // Only the action running when the connection was cut fails: its message begins with the
    // ConnectionLost sentence, and the query is left inactive.
    const QString lost = error(query, {Statements::kFullTable});
    EXPECT_TRUE(lost.startsWith(UserMessages::of(EngineError::fromEngine(EngineError::Kind::ConnectionLost, {}), con)))
        << lost.toStdString();
    EXPECT_FALSE(query.active());
    // The next action connects again without any other step: the reload reads the one row, and the
    // update reports one row affected.
    EXPECT_EQ(error(query, {Statements::kFullTable}), QString());
    EXPECT_EQ(query.recordCount(), 1);
    EXPECT_EQ(runError(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'b'")), QString());
    EXPECT_EQ(query.rowsAffected(), 1);
}

TEST_F(Server, WhileTheServerIsDownEachActionFailsAndTheFirstAfterItWorks)
{
    db.insert({QStringLiteral("a"), {}, {}});
    ASSERT_EQ(error(query, {Statements::kFullTable}), QString());
    // New sign-ins are blocked first, so after the cut the program cannot reconnect.
    allowConnections(false);
    cutTheProgramOff();
    // The first action reports the lost connection; the second tries to sign in again and is
    // refused with a message naming the user kampelo.
    EXPECT_TRUE(error(query, {Statements::kFullTable}).contains(QStringLiteral("was lost")));
    const QString down = runError(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'b'"));
    EXPECT_TRUE(down.contains(QStringLiteral("did not let the user kampelo sign in"))) << down.toStdString();
    allowConnections(true);
    // Once sign-ins are allowed again, the first action after that connects and writes, and the
    // stored value confirms the change.
    EXPECT_EQ(runError(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'b'")), QString());
    EXPECT_EQ(query.rowsAffected(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1")), QStringLiteral("b"));
}

TEST_F(Server, ANulCharacterIsRefusedAndNothingIsWritten)
{
    // The NUL is placed once inside a string literal and once inside a trailing -- comment, and
    // both statements must be refused with a message mentioning the NUL character.
    const QString nul(QChar(u'\0'));
    for (const QString& sql :
         {QStringLiteral("INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp) values('a") + nul
              + QStringLiteral("b','','')"),
          QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) values('a') -- ") + nul}) {
        const QString message = runError(sql);
        EXPECT_TRUE(message.contains(QStringLiteral("NUL character"))) << message.toStdString();
    }
    // The count of 0 shows that neither statement wrote a row, not even the second one, whose
    // literal itself is clean.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), QStringLiteral("0"));
}

TEST_F(Server, APreparedSelectStillReadsItsOwnRowsAfterOthersWerePrepared)
{
    db.insert({QStringLiteral("a"), {}, {}});
    db.insert({QStringLiteral("b"), {}, {}});
    // execute only prepares this SELECT, and open later reads it; preparing and running other on
    // the same connection in between must not make query read other's statement or rows.
    query.addSql(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1 WHERE Id = 2"));
    query.execute(); // prepared only, kept for open()
    Query other(con);
    other.reload({QStringLiteral("SELECT Id FROM Kampelorivandra_tab1 WHERE Id = 1")});
    query.open();
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("b"));
    EXPECT_EQ(other.fieldByName(QStringLiteral("Id")), QStringLiteral("1"));
}

TEST_F(Server, CellsKeepTheirKindAndExactBytes)
{
    // The text holds quotes, a backslash, LIKE wildcards, CR LF and tab, non-ASCII letters, an
    // emoji and a U+FEFF, and all of it must come back unchanged.
    const QString hostile = QStringLiteral("it's \"q\" \\ %_ \r\n\t ä 😀 \uFEFF end");
    // Aantek is left null and Stamp is set to an empty string, so columns 2 and 3 tell NULL apart
    // from empty text.
    db.insert({hostile, {}, QStringLiteral("")});
    query.reload({QStringLiteral("SELECT Id, Steekweoorden, Aantek, Stamp, 2.5::float8 AS r, "
                                 "1.25::numeric AS d, '\\x41ff'::bytea AS b, true AS t "
                                 "FROM Kampelorivandra_tab1")});
    const Snapshot& s = *query.snapshot();
    EXPECT_EQ(s.kind(0, 0), Snapshot::Kind::Integer);
    EXPECT_EQ(s.text(0, 0), QStringLiteral("1"));
    EXPECT_EQ(s.kind(0, 1), Snapshot::Kind::Text);
    EXPECT_EQ(s.text(0, 1), hostile);
    EXPECT_TRUE(s.isNull(0, 2));
    EXPECT_EQ(s.kind(0, 3), Snapshot::Kind::Text);
    EXPECT_EQ(s.text(0, 3), QString());
    // float8 and numeric both read as Real; '\x41ff' is bytea hex input, so the Blob's bytes are
    // 0x41 and 0xFF.
    EXPECT_EQ(s.kind(0, 4), Snapshot::Kind::Real);
    EXPECT_EQ(s.text(0, 4), QStringLiteral("2.5"));
    EXPECT_EQ(s.kind(0, 5), Snapshot::Kind::Real);
    EXPECT_EQ(s.text(0, 5), QStringLiteral("1.25"));
    EXPECT_EQ(s.kind(0, 6), Snapshot::Kind::Blob);
    EXPECT_EQ(s.utf8(0, 6), std::string_view("\x41\xff", 2));
    EXPECT_EQ(s.kind(0, 7), Snapshot::Kind::Integer) << "a truth value reads as 1 or 0, as in a file";
    EXPECT_EQ(s.text(0, 7), QStringLiteral("1"));
}

TEST_F(Server, TheSearchIsServedByTheTrigramIndexesAndFindsAsAScanDoes)
{
    // Only the second row holds "offerte\ärger" with its backslash; the first row has the words
    // without one, so it must not match.
    db.insert({QStringLiteral("Offerte ÄRGER"), QStringLiteral("x"), QStringLiteral("1")});
    db.insert({QStringLiteral("nothing"), QStringLiteral("C:\\Offerte\\ärger.pdf"), QStringLiteral("2")});
    db.insert({QStringLiteral("nothing"), QStringLiteral("else"), QStringLiteral("3")});
    const QString search = SearchStatement::forText(QStringLiteral("offerte\\ärger"));
    // The plan, where a scan of the table is the last resort.
    db.exec(QStringLiteral("SET enable_seqscan = off"));
    QStringList plan;
    for (const QStringList& row : db.rows(QStringLiteral("EXPLAIN ") + search))
        plan << row.front();
    const QString planText = plan.join(u'\n');
    for (const char* index : {"kampelorivandra_tab1_steekweoorden_trgm", "kampelorivandra_tab1_aantek_trgm",
                              "kampelorivandra_tab1_stamp_trgm"})
        EXPECT_TRUE(planText.contains(QLatin1String(index))) << planText.toStdString();
    // Through the index, the search finds what it finds by a scan.
    db.exec(QStringLiteral("SET enable_seqscan = off"));
    const auto viaIndex = db.rows(search);
    // Turning bitmap and index scans off and sequential scans back on forces a scan of the table,
    // so the two row lists compare the index path with the plain scan.
    db.exec(QStringLiteral("RESET enable_seqscan; SET enable_bitmapscan = off; SET enable_indexscan = off"));
    const auto viaScan = db.rows(search);
    EXPECT_EQ(viaIndex, viaScan);
    // Exactly one row matches, and its first column reads 2, the second row inserted, whose Aantek
    // contains the path with the backslash.
    ASSERT_EQ(viaIndex.size(), size_t(1));
    EXPECT_EQ(viaIndex.front().at(0), QStringLiteral("2"));
}

} // namespace
