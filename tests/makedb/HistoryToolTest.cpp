// The tool's change log commands on both engines through one body: the log
// given to a database once (a second time changes nothing), printed as CSV
// whole or of one record, and pruned of what is older than a date.

#include "data/engine/HistoryTable.h"
#include "data/engine/UserName.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <vector>

namespace {

// exitCode stays -1 when the tool does not finish within the wait or does not exit normally.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(KAMPELO_MAKEDB), arguments);
    ToolRun run;
    // After 300 seconds the run is given up and comes back with exitCode -1 and no output.
    if (!p.waitForFinished(300000))
        return run;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

// How the tool names db: the file, or the server database's connection string.
QString target(const TempDatabase& db)
{
    // A server database is passed to the tool as its connection string, a file database as its
    // path.
    return db.kind() == TempDatabase::Kind::Server ? TestServer::connectionString(db.serverDatabase()) : db.filePath();
}

// Who the tool's own versions are by: the user running it, or on a server
// the role signed in.
QString toolUser()
{
    // byKind chooses the first value for a file database and the second for a server one.
    return TempDatabase::byKind(processUserName(), QString::fromLatin1(TestServer::kUser));
}

// ORDER BY Change lists the log in the order the changes were made. NULL comes back as "<NULL>".
std::vector<QStringList> logOf(TempDatabase& db)
{
    return db.rows(QStringLiteral(
        "SELECT Change, Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedBy FROM Kampelorivandra_hist "
        "ORDER BY Change"));
}

TEST(HistoryTool, AddsTheLogOnceAndASecondTimeChangesNothing)
{
    TempDatabase db;
    db.insert({QStringLiteral("een"), QStringLiteral("n1"), QStringLiteral("s1")});
    db.insert({QStringLiteral("twee"), std::nullopt, std::nullopt});
    // The records are kept so the test can check that adding the log changes none of them.
    const QStringList records = db.records();

    const ToolRun first = runTool({QStringLiteral("--add-history"), target(db)});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("change log added, 2 records as found")) << first.out.toStdString();
    const std::vector<QStringList> log = logOf(db);
    // Each record found gets one version, version 1, of kind "as found", with its texts copied as
    // they are, NULL included.
    EXPECT_EQ(log,
              (std::vector<QStringList>{{"1", "1", "1", "as found", "een", "n1", "s1", toolUser()},
                                        {"2", "2", "1", "as found", "twee", "<NULL>", "<NULL>", toolUser()}}));
    EXPECT_EQ(db.records(), records);

    const ToolRun again = runTool({QStringLiteral("--add-history"), target(db)});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("has its change log already; nothing was changed")) << again.out.toStdString();
    EXPECT_EQ(logOf(db), log);
    EXPECT_EQ(db.records(), records);

    // From now on every change is logged.
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 2"));
    // mid(1, 3) takes Id, Version and Kind: the delete of record 2 is logged as its version 2.
    EXPECT_EQ(logOf(db).back().mid(1, 3), (QStringList{"2", "2", "deleted"}));
}

TEST(HistoryTool, RefusesADatabaseWithoutTheProgramsTablesOrLog)
{
    // The "cannot be read" check only runs for a file, by passing the file's path to the tool.
    TempDatabase empty(false);
    if (empty.kind() == TempDatabase::Kind::File) {
        const ToolRun missing = runTool({QStringLiteral("--add-history"), empty.filePath()});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_TRUE(missing.err.contains("cannot be read")) << missing.err.toStdString();
    }
    TempDatabase db;
    // A database with the program's tables but no log is refused, and nothing is printed to
    // standard output.
    const ToolRun none = runTool({QStringLiteral("--history"), target(db)});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains("keeps no change log; kampelo-makedb --add-history gives it one"))
        << none.err.toStdString();
    EXPECT_TRUE(none.out.isEmpty());
    const ToolRun prune = runTool(
        {QStringLiteral("--prune-history"), target(db), QStringLiteral("--before"), QStringLiteral("2030-01-01")});
    EXPECT_EQ(prune.exitCode, 1);
    // The table count is still that of a database without a log, so the refused prune created
    // nothing.
    EXPECT_EQ(db.tableCount(), TempDatabase::byKind(2, 2) + (db.kind() == TempDatabase::Kind::File ? 1 : 0));
}

// A database whose log has fixed times, so the CSV can be told exactly.
struct Logged {
    // The steps make five log rows with Change 1 to 5: the two as-found versions, an update of
    // record 1, the delete of record 2, and a second update of record 1.
    Logged()
    {
        // A comma, a CRLF and double quotes in the texts, and an empty text beside a NULL,
        // exercise every quoting rule of the CSV output.
        db.insert({QStringLiteral("een, twee"), QStringLiteral("regel 1\r\nregel \"2\""), QStringLiteral("s1")});
        db.insert({QString(), std::nullopt, QStringLiteral("s2")});
        db.addHistory(QStringLiteral("admin"));
        db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Stamp = 's3' WHERE Id = 1"));
        db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 2"));
        db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Stamp = 's4' WHERE Id = 1"));
        // Each row gets a time that depends only on its Change. Change 3, for example, gives
        // '2024-0' || 3 || '-15 10:00:00.000' = '2024-03-15 10:00:00.000' and ChangedBy 'u3'. This
        // works only while Change has one digit.
        db.exec(QStringLiteral("UPDATE Kampelorivandra_hist SET ChangedAt = '2024-0' || Change || '-15 10:00:00.000', "
                               "ChangedBy = 'u' || Change"));
    }
    TempDatabase db;
};

TEST(HistoryTool, PrintsTheLogAsPlainCsvOldestFirst)
{
    Logged logged;
    const ToolRun all = runTool({QStringLiteral("--history"), target(logged.db)});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    // The times and users come before the texts. The empty text is written as "" and NULL as
    // nothing, quotes inside are doubled, and the CRLF stays inside the quotes. The delete row
    // repeats the record's last texts.
    EXPECT_EQ(all.out,
              QByteArray("Id,Version,Kind,ChangedAt,ChangedBy,Steekweoorden,Aantek,Stamp\r\n"
                         "1,1,as found,2024-01-15 10:00:00.000,u1,\"een, twee\",\"regel 1\r\nregel \"\"2\"\"\",s1\r\n"
                         "2,1,as found,2024-02-15 10:00:00.000,u2,\"\",,s2\r\n"
                         "1,2,changed,2024-03-15 10:00:00.000,u3,\"een, twee\",\"regel 1\r\nregel \"\"2\"\"\",s3\r\n"
                         "2,2,deleted,2024-04-15 10:00:00.000,u4,\"\",,s2\r\n"
                         "1,3,changed,2024-05-15 10:00:00.000,u5,\"een, twee\",\"regel 1\r\nregel \"\"2\"\"\",s4\r\n"));

    const ToolRun one = runTool({QStringLiteral("--history"), target(logged.db), QStringLiteral("2")});
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_EQ(one.out,
              QByteArray("Id,Version,Kind,ChangedAt,ChangedBy,Steekweoorden,Aantek,Stamp\r\n"
                         "2,1,as found,2024-02-15 10:00:00.000,u2,\"\",,s2\r\n"
                         "2,2,deleted,2024-04-15 10:00:00.000,u4,\"\",,s2\r\n"));

    // An Id with no log rows is not an error: only the header is printed, with exit code 0.
    const ToolRun unknown = runTool({QStringLiteral("--history"), target(logged.db), QStringLiteral("99")});
    EXPECT_EQ(unknown.exitCode, 0);
    EXPECT_EQ(unknown.out, QByteArray("Id,Version,Kind,ChangedAt,ChangedBy,Steekweoorden,Aantek,Stamp\r\n"));
}

TEST(HistoryTool, PrunesWhatIsOlderThanTheDateKeepingEachRecordsLatest)
{
    Logged logged;
    TempDatabase& db = logged.db;
    // The first change is at 10:00 on 2024-01-15, which is not before 2024-01-15, so nothing is
    // removed.
    const ToolRun none = runTool(
        {QStringLiteral("--prune-history"), target(db), QStringLiteral("--before"), QStringLiteral("2024-01-15")});
    ASSERT_EQ(none.exitCode, 0) << none.err.toStdString();
    EXPECT_TRUE(none.out.contains(": 0 versions changed before 2024-01-15 removed")) << none.out.toStdString();
    EXPECT_EQ(logOf(db).size(), 5U);

    // Before May: record 1's first two versions go, its latest stays; record
    // 2's latest (its delete, of April) stays, its first goes.
    const ToolRun pruned = runTool(
        {QStringLiteral("--prune-history"), target(db), QStringLiteral("--before"), QStringLiteral("2024-05-01")});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err.toStdString();
    // Changes 1, 2 and 3 are removed. Change 4 is older than the date, yet it stays because it is
    // record 2's latest version.
    EXPECT_TRUE(pruned.out.contains(": 3 versions changed before 2024-05-01 removed")) << pruned.out.toStdString();
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Id, Version, Kind FROM Kampelorivandra_hist ORDER BY Change")),
              (std::vector<QStringList>{{"2", "2", "deleted"}, {"1", "3", "changed"}}));

    // The versions go on after a prune.
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Stamp = 's5' WHERE Id = 1"));
    // The new version is 4, one past the highest kept version rather than the count of kept rows.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT max(Version) FROM Kampelorivandra_hist WHERE Id = 1")),
              QStringLiteral("4"));
    // Only record 1 remains in the table, since record 2 was deleted in Logged.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), (std::vector<QStringList>{{"1"}}));
}

} // namespace
