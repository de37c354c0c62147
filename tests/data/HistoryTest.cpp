// The change log that the database keeps of its main table, on both engines:
// what the triggers write for another tool's inserts, updates and deletes,
// restores, and that a change cannot commit without its log row; on the
// server also TRUNCATE and commits that cross.

#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/HistoryTable.h"
#include "statements/HistoryStatements.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Who another tool's writes are logged as: on a file nobody can tell, on a
// server the role that signed in (the tests' own connection).
QString otherTool()
{
    // byKind gives its first argument when the database is a file and its second on a server. Here
    // that is kUnknownUser for a file and the tests' sign-in role on a server.
    return TempDatabase::byKind(QString::fromLatin1(HistoryTable::kUnknownUser),
                                QString::fromLatin1(TestServer::kUser));
}

// Who made the first versions (TempDatabase::addHistory()).
QString firstWho()
{
    // The file case uses the literal "tester" because that is what addHistory writes as the author
    // of the first versions.
    return TempDatabase::byKind(QStringLiteral("tester"), QString::fromLatin1(TestServer::kUser));
}

// The log, oldest change first, each row as Id|Version|Kind|fields|who.
QStringList logOf(TempDatabase& db)
{
    // Change is selected only for ordering, not output, so the expected lines do not depend on the
    // numbers the counter hands out. Null fields come back from rows() as <NULL>.
    QStringList out;
    for (const QStringList& row :
         db.rows(QStringLiteral("SELECT Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedBy "
                                "FROM Kampelorivandra_hist ORDER BY Change")))
        out << row.join(u'|');
    return out;
}

// A database with two records and its history.
struct Logged {
    // Both records are inserted before addHistory so that the log starts with exactly two "as
    // found" rows at version 1. The second record's Aantek is null, which checks that the log
    // copies nulls.
    Logged()
    {
        db.insert({QStringLiteral("een"), QStringLiteral("noot 1"), QStringLiteral("20240101_000000")});
        db.insert({QStringLiteral("twee"), std::nullopt, QStringLiteral("20240102_000000")});
        db.addHistory();
    }
    // The member is constructed before the constructor body runs, so the inserts above have an
    // empty database to write into.
    TempDatabase db;
};

TEST(HistoryTest, RecordsThereBeforeHaveAnAsFoundVersion)
{
    Logged logged;
    // Each record that existed before the log was set up gets one row with version 1 and its
    // values at that moment.
    EXPECT_EQ(logOf(logged.db),
              (QStringList{
                  QStringLiteral("1|1|as found|een|noot 1|20240101_000000|") + firstWho(),
                  QStringLiteral("2|1|as found|twee|<NULL>|20240102_000000|") + firstWho(),
              }));
}

TEST(HistoryTest, AnotherToolsInsertUpdateAndDeleteAreLogged)
{
    Logged logged;
    TempDatabase& db = logged.db;
    // No Id is given, so the engine assigns 3, the next after the two existing records; that Id
    // appears in the first expected line.
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) "
                           "VALUES ('drie', 'n3', '20240103_000000')"));
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = 'nieuw' WHERE Id = 1"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 2"));
    const QString who = otherTool();
    // mid(2) skips the two "as found" rows. The update and the delete each raise their record's
    // version to 2, and the delete logs the values the row had when it was removed.
    EXPECT_EQ(logOf(db).mid(2),
              (QStringList{
                  QStringLiteral("3|1|inserted|drie|n3|20240103_000000|") + who,
                  QStringLiteral("1|2|changed|een|nieuw|20240101_000000|") + who,
                  QStringLiteral("2|2|deleted|twee|<NULL>|20240102_000000|") + who,
              }));
}

TEST(HistoryTest, AnInsertOfADeletedIdIsARestoreAndVersionsGoOn)
{
    Logged logged;
    TempDatabase& db = logged.db;
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 1"));
    // Re-inserting Id 1 after its delete continues that Id's version sequence instead of starting
    // again at 1.
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) "
                           "VALUES (1, 'een', 'terug', '20240105_000000')"));
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'één' WHERE Id = 1"));
    const QString who = otherTool();
    // The deleted row keeps "noot 1", the last value before the delete; the restore carries the
    // new "terug". Versions run 1, 2, 3, 4 across delete, restore and change.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Version, Kind, Aantek FROM Kampelorivandra_hist WHERE Id = 1 "
                                     "ORDER BY Change")),
              (std::vector<QStringList>{{"1", "as found", "noot 1"},
                                        {"2", "deleted", "noot 1"},
                                        {"3", "restored", "terug"},
                                        {"4", "changed", "terug"}}));
}

TEST(HistoryTest, AnUpdateThatChangesNothingIsNoChangeAndANewIdIsADeleteAndAnInsert)
{
    Logged logged;
    TempDatabase& db = logged.db;
    // Assigning a column to itself leaves every value as it was, so the triggers must write
    // nothing and the log stays at the two "as found" rows.
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = Aantek"));
    EXPECT_EQ(logOf(db).size(), 2);
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Id = 7 WHERE Id = 2"));
    const QString who = otherTool();
    // Changing the key is logged as the old Id going away at version 2 and a new Id 7 beginning at
    // version 1, not as a change.
    EXPECT_EQ(logOf(db).mid(2),
              (QStringList{
                  QStringLiteral("2|2|deleted|twee|<NULL>|20240102_000000|") + who,
                  QStringLiteral("7|1|inserted|twee|<NULL>|20240102_000000|") + who,
              }));
}

TEST(HistoryTest, ChangesAreNumberedInOrderAndStampedInUtc)
{
    Logged logged;
    TempDatabase& db = logged.db;
    // Three updates of Id 1 add versions 2 to 4, giving the four rows asserted below.
    for (int i = 0; i < 3; ++i)
        db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Stamp = '%1' WHERE Id = 1").arg(i));
    const std::vector<QStringList> rows
        = db.rows(QStringLiteral("SELECT Change, Version, ChangedAt FROM Kampelorivandra_hist WHERE Id = 1 "
                                 "ORDER BY Change"));
    ASSERT_EQ(rows.size(), 4U);
    // ChangedAt must be fixed-width text with milliseconds. Because of that, comparing two values
    // as strings below gives their order in time.
    const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][1].toInt(), int(i) + 1);
        EXPECT_TRUE(iso.match(rows[i][2]).hasMatch()) << rows[i][2].toStdString();
        if (i > 0) {
            // Change must rise strictly with each write, while ChangedAt may repeat within one
            // millisecond, hence GT for one and GE for the other.
            EXPECT_GT(rows[i][0].toLongLong(), rows[i - 1][0].toLongLong());
            EXPECT_GE(rows[i][2], rows[i - 1][2]);
        }
    }
    // The engine's clock in UTC: within a minute of this machine's.
    const QDateTime at = QDateTime::fromString(rows.back()[2], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // fromString without a zone reads the text as local time, so the date and time are put back
    // together in UTC before comparing them with the current UTC time; a 60-second window allows
    // for test run time.
    EXPECT_LT(std::abs(QDateTime(at.date(), at.time(), QTimeZone::utc()).secsTo(QDateTime::currentDateTimeUtc())), 60);
}

TEST(HistoryTest, AChangeWhoseLogRowIsRefusedIsNotMade)
{
    Logged logged;
    TempDatabase& db = logged.db;
    // A trigger that throws on every insert into the log stands in for a log write that fails. The
    // server needs a plpgsql function for it, while a file's trigger can RAISE(ABORT) inline.
    if (db.kind() == TempDatabase::Kind::Server) {
        db.exec(QStringLiteral("CREATE FUNCTION public.refuse_log() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$BEGIN RAISE EXCEPTION 'no log'; END$$; "
                               "CREATE TRIGGER refuse_log BEFORE INSERT ON Kampelorivandra_hist "
                               "FOR EACH ROW EXECUTE FUNCTION public.refuse_log()"));
    } else {
        db.exec(QStringLiteral("CREATE TRIGGER refuse_log BEFORE INSERT ON Kampelorivandra_hist "
                               "BEGIN SELECT RAISE(ABORT, 'no log'); END"));
    }
    EXPECT_THROW(db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = 'x' WHERE Id = 1")),
                 std::runtime_error);
    EXPECT_THROW(db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 2")), std::runtime_error);
    // Both statements were refused and the records keep their values, so the change and its log
    // row succeed or fail together.
    EXPECT_EQ(
        db.records(),
        (QStringList{QStringLiteral("1|een|noot 1|20240101_000000"), QStringLiteral("2|twee|<NULL>|20240102_000000")}));
    EXPECT_EQ(logOf(db).size(), 2);
}

// The program's reader of the log: the changes after a number, in order.
TEST(HistoryTest, TheProgramReadsTheChangesAfterANumber)
{
    Logged logged;
    TempDatabase& db = logged.db;
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = 'a' WHERE Id = 2"));
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 1"));
    // second is the Change number of Id 2's "as found" row, the later of the two first rows, so
    // only the update and delete made after it should follow.
    const qint64 second = db.scalar(QStringLiteral("SELECT Change FROM Kampelorivandra_hist WHERE Id = 2 AND "
                                                   "Version = 1"))
                              .toLongLong();
    Connection con;
    db.connect(con);
    Query query(con);
    query.reload({HistoryStatements::changesAfter(second)}, Engine::Access::ReadOnly);
    QStringList seen;
    for (int row = 0; row < query.recordCount(); ++row) {
        // setRecNo moves the current record before storedByName reads from it.
        query.setRecNo(row);
        seen << query.storedByName(QStringLiteral("Id")).text() + u'|'
                + query.storedByName(QStringLiteral("Version")).text() + u'|'
                + query.storedByName(QStringLiteral("Kind")).text();
    }
    // The update of Id 2 was made before the delete of Id 1, and the reader keeps that order.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("2|2|changed"), QStringLiteral("1|2|deleted")}));
    // versionsOf(1) finds Id 1's "as found" row and its deletion, two in all.
    query.reload({HistoryStatements::versionsOf(1)}, Engine::Access::ReadOnly);
    EXPECT_EQ(query.recordCount(), 2);
}

// TRUNCATE fires no row trigger on the server: its statement trigger keeps
// every record as deleted.
TEST(HistoryTest, ServerTruncateKeepsEveryRecordAsDeleted)
{
    if (TempDatabase::kindUnderTest() != TempDatabase::Kind::Server)
        GTEST_SKIP() << "TRUNCATE is the server's";
    Logged logged;
    TempDatabase& db = logged.db;
    // On the server a TRUNCATE reaches the log only through a statement-level trigger, which must
    // still write a version-2 deletion for each record.
    db.exec(QStringLiteral("TRUNCATE Kampelorivandra_tab1"));
    EXPECT_EQ(logOf(db).mid(2),
              (QStringList{
                  QStringLiteral("1|2|deleted|een|noot 1|20240101_000000|") + otherTool(),
                  QStringLiteral("2|2|deleted|twee|<NULL>|20240102_000000|") + otherTool(),
              }));
}

// Two writers whose commits cross: the one that commits last has the higher
// number, so a reader that saw the first commit's number finds the second's
// change after it.
TEST(HistoryTest, ServerNumbersChangesInTheOrderTheyCommit)
{
    if (TempDatabase::kindUnderTest() != TempDatabase::Kind::Server)
        GTEST_SKIP() << "a file has one writer at a time";
    Logged logged;
    TempDatabase& db = logged.db;
    const PgConnection first = TestServer::connect(db.serverDatabase());
    const PgConnection second = TestServer::connect(db.serverDatabase());
    // first leaves its transaction open, so its log row exists but is not committed while second
    // updates Id 2 and commits.
    TestServer::exec(first.get(),
                     QStringLiteral("BEGIN; UPDATE Kampelorivandra_tab1 SET Aantek = 'first' WHERE Id = 1"));
    TestServer::exec(second.get(),
                     QStringLiteral("BEGIN; UPDATE Kampelorivandra_tab1 SET Aantek = 'second' WHERE Id = 2; COMMIT"));
    // seen is read on the test's own connection between the two commits, so it covers second's
    // change but cannot see first's uncommitted one.
    const QString seen = db.scalar(QStringLiteral("SELECT max(Change) FROM Kampelorivandra_hist"));
    TestServer::exec(first.get(), QStringLiteral("COMMIT"));
    // The pass condition is that first's change, committed last, has a number above seen. The
    // replace narrows the query's column list to Id and Aantek, so it only works while
    // changesAfter spells its column list exactly this way.
    EXPECT_EQ(db.rows(HistoryStatements::changesAfter(seen.toLongLong())
                          .replace(QStringLiteral(
                                       "Change, Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt, ChangedBy"),
                                   QStringLiteral("Id, Aantek"))),
              (std::vector<QStringList>{{"1", "first"}}));
    // In Change order the log has first's row after second's, even though first's UPDATE ran
    // first.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Aantek FROM Kampelorivandra_hist ORDER BY Change")),
              (std::vector<QStringList>{{"noot 1"}, {"<NULL>"}, {"second"}, {"first"}}));
}

// A user's role as the administrator's guide makes it: a member of
// kampelo_users, which may read and write the records and only read the log.
// Roles are the server's, shared by every test database.
const char* const kClerk = "kampelo_clerk";

// Sets up the role the way an installation would, so the tamper cases run with the rights a real
// user has, not those of the tests' owner role.
void grantAsTheGuideDoes(TempDatabase& db)
{
    // Roles can only be created by an administrator, so this opens a connection to the postgres
    // database as postgres rather than using the test database's owner.
    const PgConnection admin = TestServer::connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
    try {
        // Inside the DO block, duplicate_object and unique_violation are swallowed, so running it
        // again when the roles already exist is harmless.
        TestServer::exec(admin.get(),
                         QStringLiteral("DO $$BEGIN CREATE ROLE kampelo_users NOLOGIN; CREATE ROLE %1 "
                                        "LOGIN IN ROLE kampelo_users; EXCEPTION WHEN duplicate_object "
                                        "OR unique_violation THEN NULL; END$$")
                             .arg(QLatin1String(kClerk)));
    } catch (const std::runtime_error&) {
        // Made by another test at the same moment.
    }
    // The grants go through the test database's own connection because they are per database. The
    // log gets SELECT only.
    db.exec(QStringLiteral("GRANT USAGE ON SCHEMA kampelo TO kampelo_users; "
                           "GRANT SELECT, INSERT, UPDATE, DELETE ON kampelorivandra_tab1, kampelorivandra_tab1_1 "
                           "TO kampelo_users; GRANT SELECT ON kampelorivandra_hist TO kampelo_users"));
}

struct TamperCase {
    const char* name;
    // Each statement tries one way to alter the log, its trigger or function, its counter, or the
    // session's rules for running triggers.
    const char* sql; // run as the user's role
};

void PrintTo(const TamperCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServerLog : public ::testing::TestWithParam<TamperCase> { };

// The users' roles may read the log, never change it, nor keep their changes
// out of it: each attempt is refused, nothing changed, and the user's next
// write is logged under the user's role.
TEST_P(ServerLog, TheUsersRolesCannotChangeTheLog)
{
    if (TempDatabase::kindUnderTest() != TempDatabase::Kind::Server)
        GTEST_SKIP() << "a file has no roles";
    Logged logged;
    TempDatabase& db = logged.db;
    grantAsTheGuideDoes(db);
    // The log is taken before the attempt so that it can be compared whole afterwards.
    const QStringList before = logOf(db);
    const PgConnection clerk = TestServer::connect(db.serverDatabase(), QString::fromLatin1(kClerk));
    // Each attempt must be refused outright with an error, not just change no rows.
    EXPECT_THROW(TestServer::exec(clerk.get(), QString::fromUtf8(GetParam().sql)), std::runtime_error);
    EXPECT_EQ(logOf(db), before);
    // The counter must still read 2 after the attempt, so ResetTheCounter and its like did not
    // take effect.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT n FROM kampelo.hist_counter")), QStringLiteral("2"));

    // The user reads the log, and the user's own change is logged as theirs.
    const PgConnection again = TestServer::connect(db.serverDatabase(), QString::fromLatin1(kClerk));
    // The result from exec is a temporary that lives until the end of the full expression, so the
    // pointer from PQgetvalue is still valid while the QByteArray copies it.
    EXPECT_EQ(
        QByteArray(PQgetvalue(
            TestServer::exec(again.get(), QStringLiteral("SELECT count(*) FROM Kampelorivandra_hist")).get(), 0, 0)),
        QByteArray("2"));
    TestServer::exec(again.get(), QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = 'mine' WHERE Id = 1"));
    // The clerk's update adds one row after the first two, and that row names kampelo_clerk, the
    // role that signed in.
    EXPECT_EQ(logOf(db).mid(0, 2), before);
    EXPECT_EQ(logOf(db).value(2), QStringLiteral("1|2|changed|een|mine|20240101_000000|") + QLatin1String(kClerk));
}

// Each case's name becomes its test name, so the names must stay unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Attempts, ServerLog,
    ::testing::Values(TamperCase{"Update", "UPDATE Kampelorivandra_hist SET ChangedBy = 'someone else'"},
                      TamperCase{"Delete", "DELETE FROM Kampelorivandra_hist"},
                      TamperCase{"Truncate", "TRUNCATE Kampelorivandra_hist"},
                      TamperCase{"InsertAForgedRow",
                                 "INSERT INTO Kampelorivandra_hist VALUES "
                                 "(3, 1, 2, 'changed', 'x', 'y', 'z', '2020-01-01 00:00:00.000', 'boss')"},
                      TamperCase{"DropTheTrigger", "DROP TRIGGER kampelorivandra_hist_changed ON Kampelorivandra_tab1"},
                      TamperCase{"DisableTheTriggers", "ALTER TABLE Kampelorivandra_tab1 DISABLE TRIGGER ALL"},
                      TamperCase{"DisableOneTrigger",
                                 "ALTER TABLE Kampelorivandra_tab1 DISABLE TRIGGER kampelorivandra_hist_logged"},
                      TamperCase{"ReplaceTheTriggerFunction",
                                 "CREATE OR REPLACE FUNCTION kampelo.hist_log() RETURNS trigger "
                                 "LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$"},
                      TamperCase{"SkipTheTriggersAsAReplica", "SET session_replication_role = replica"},
                      TamperCase{"ClaimAnotherName", "SET SESSION AUTHORIZATION kampelo"},
                      TamperCase{"ResetTheCounter", "UPDATE kampelo.hist_counter SET n = 0"},
                      TamperCase{"TruncateTheRecords", "TRUNCATE Kampelorivandra_tab1"},
                      TamperCase{"DropTheLog", "DROP TABLE Kampelorivandra_hist"}),
    [](const ::testing::TestParamInfo<TamperCase>& i) { return std::string(i.param.name); });

} // namespace
