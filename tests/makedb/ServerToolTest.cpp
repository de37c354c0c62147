// The database tool with a server: the tables made in a server database, a
// database that holds them already or does not suit left alone, the link
// file, and the copy from a file to a server and back, byte for byte, all or
// nothing.

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/SqliteHandles.h"
#include "statements/FullTable.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString output; // standard output and error
};

ToolRun runTool(const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(KAMPELO_MAKEDB), arguments);
    ToolRun run;
    if (!p.waitForFinished(300000))
        return run;
    run.output = QString::fromUtf8(p.readAll());
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

// A database on the tests' server, dropped at the end.
class ServerTestDatabase {
public:
    explicit ServerTestDatabase(bool withSchema = false)
        : name(TestServer::createDatabase(withSchema))
    {
    }
    ~ServerTestDatabase() { TestServer::dropDatabase(name); }
    ServerTestDatabase(const ServerTestDatabase&) = delete;
    ServerTestDatabase& operator=(const ServerTestDatabase&) = delete;

    QString target() const { return TestServer::connectionString(name); }
    std::vector<QStringList> rows(const QString& sql) const
    {
        const PgConnection connection = TestServer::connect(name);
        const PgResult result = TestServer::exec(connection.get(), sql);
        std::vector<QStringList> out;
        for (int r = 0; r < PQntuples(result.get()); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(result.get()); ++c)
                row << (PQgetisnull(result.get(), r, c)
                            ? QStringLiteral("<NULL>")
                            : QString::fromUtf8(PQgetvalue(result.get(), r, c), PQgetlength(result.get(), r, c)));
            out.push_back(row);
        }
        return out;
    }
    QString scalar(const QString& sql) const
    {
        const auto r = rows(sql);
        return r.empty() ? QString() : r.front().front();
    }

    const QString name;
};

// All rows of a query on a file, every cell as text, NULL as "<NULL>"; a
// statement without rows is run and gives none.
std::vector<QStringList> fileRows(const QString& file, const char* sql)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const SqliteDb db(raw);
    std::vector<QStringList> out;
    if (rc != SQLITE_OK)
        return out;
    sqlite3_stmt* rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &rawStatement, nullptr) != SQLITE_OK)
        return out;
    const SqliteStatement s(rawStatement);
    while (sqlite3_step(s.get()) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(s.get()); ++c)
            row << (sqlite3_column_type(s.get(), c) == SQLITE_NULL
                        ? QStringLiteral("<NULL>")
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), c)),
                                            sqlite3_column_bytes(s.get(), c)));
        out.push_back(row);
    }
    return out;
}

const char* const kMainRows = "SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1 ORDER BY Id";
const char* const kMergeRows = "SELECT Id, Steekweoorden, Aantek, Stamp FROM Kampelorivandra_tab1_1";

struct CreateCase {
    const char* name;
    QStringList options;
    int records;
};

void PrintTo(const CreateCase& c, std::ostream* os)
{
    *os << c.name;
}

class CreateOnServer : public ::testing::TestWithParam<CreateCase> { };

TEST_P(CreateOnServer, MakesTheTablesWithTheSameRecordsAsAFileAndWhatTheServerNeeds)
{
    const CreateCase& c = GetParam();
    ServerTestDatabase server;
    const ToolRun run = runTool(c.options + QStringList{server.target()});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), QString::number(c.records));
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1_1")), QStringLiteral("0"));
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT string_agg(column_name, ',' ORDER BY ordinal_position) FROM "
                                           "information_schema.columns WHERE table_name = 'kampelorivandra_tab1'")),
              QStringLiteral("id,steekweoorden,aantek,stamp"));
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexdef LIKE '%gin_trgm_ops%'")),
              QStringLiteral("3"));

    // Every record has its first version, and every change from then on is logged.
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_hist WHERE Version = 1 AND "
                                           "Kind = 'inserted' AND ChangedBy = '%1'")
                                .arg(QString::fromLatin1(TestServer::kUser))),
              QString::number(c.records));

    // The records of a file made with the same options, byte for byte.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("same.mdb"));
    ASSERT_EQ(runTool(c.options + QStringList{file}).exitCode, 0);
    EXPECT_EQ(server.rows(QString::fromLatin1(kMainRows)), fileRows(file, kMainRows));

    // An INSERT without Id, as the program's, takes the next number.
    TestServer::exec(TestServer::connect(server.name).get(),
                     QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('next')"));
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT Id FROM Kampelorivandra_tab1 WHERE Steekweoorden = 'next'")),
              QString::number(c.records + 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateOnServer,
                         ::testing::Values(CreateCase{"Empty", {}, 0}, CreateCase{"Demo", {"--demo"}, 37},
                                           CreateCase{"Generated", {"--records", "300"}, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EnvironmentCase {
    const char* name;
    // Variables of the tool's environment; {home} stands for a folder that
    // holds service.conf and pg_service.conf, each with the service kampelo,
    // which would make every transaction read-only.
    std::vector<std::pair<const char*, const char*>> variables;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToolEnvironment : public ::testing::TestWithParam<EnvironmentCase> { };

// Every libpq variable that could change where the tool connects or how:
// with each set so that it would lead elsewhere or fail, the tool makes the
// database that its connection string names as it does without.
TEST_P(ToolEnvironment, NoPgVariableChangesWhereOrHowTheToolConnects)
{
    const EnvironmentCase& c = GetParam();
    ServerTestDatabase server;
    QTemporaryDir home;
    for (const char* name : {"service.conf", "pg_service.conf"}) {
        QFile file(home.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[kampelo]\noptions=-c default_transaction_read_only=on\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const auto& [name, value] : c.variables)
        environment.insert(QString::fromLatin1(name),
                           QString::fromUtf8(value).replace(QStringLiteral("{home}"), home.path()));

    const ToolRun run = runTool({QStringLiteral("--demo"), server.target()}, environment);

    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), QStringLiteral("37"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolEnvironment,
    ::testing::Values(
        EnvironmentCase{"Service", {{"PGSERVICE", "kampelo-nowhere"}}},
        EnvironmentCase{"ServiceFile", {{"PGSERVICEFILE", "{home}/service.conf"}, {"PGSERVICE", "kampelo"}}},
        EnvironmentCase{"SystemServiceFolder", {{"PGSYSCONFDIR", "{home}"}, {"PGSERVICE", "kampelo"}}},
        EnvironmentCase{"ServerOptions", {{"PGOPTIONS", "-c default_transaction_read_only=on"}}},
        EnvironmentCase{"HostAddress", {{"PGHOSTADDR", "127.0.0.1"}, {"PGCONNECT_TIMEOUT", "2"}}},
        EnvironmentCase{"SessionKind", {{"PGTARGETSESSIONATTRS", "standby"}}},
        EnvironmentCase{"ChannelBinding", {{"PGCHANNELBINDING", "require"}}},
        EnvironmentCase{"GssEncryption", {{"PGGSSENCMODE", "require"}}},
        EnvironmentCase{"ServerUser", {{"PGREQUIREPEER", "nobody"}}},
        EnvironmentCase{"Host", {{"PGHOST", "/nonexistent"}}}, EnvironmentCase{"Port", {{"PGPORT", "1"}}},
        EnvironmentCase{"User", {{"PGUSER", "nobody"}}}, EnvironmentCase{"Database", {{"PGDATABASE", "nowhere"}}},
        EnvironmentCase{"PasswordAndItsFile", {{"PGPASSWORD", "bogus"}, {"PGPASSFILE", "{home}/service.conf"}}},
        EnvironmentCase{"Tls",
                        {{"PGSSLMODE", "verify-full"},
                         {"PGSSLROOTCERT", "{home}/service.conf"},
                         {"PGSSLCERT", "{home}/service.conf"},
                         {"PGSSLKEY", "{home}/service.conf"},
                         {"PGSSLCRL", "{home}/service.conf"},
                         {"PGREQUIRESSL", "1"}}},
        EnvironmentCase{"ClientEncoding", {{"PGCLIENTENCODING", "SQL_ASCII"}}}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.name); });

TEST(ServerTool, AUriNamesTheServerToo)
{
    ServerTestDatabase server;
    const QString host = TestServer::address().section(u' ', 0, 0).section(u'=', 1);
    const QString uri = QStringLiteral("postgresql://kampelo@/%1?host=%2&port=5432").arg(server.name, host);
    const ToolRun run = runTool({QStringLiteral("--demo"), uri});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), QStringLiteral("37"));
}

TEST(ServerTool, ADatabaseThatHoldsTheTablesIsLeftAlone)
{
    ServerTestDatabase server;
    ASSERT_EQ(runTool({QStringLiteral("--demo"), server.target()}).exitCode, 0);
    const ToolRun again = runTool({QStringLiteral("--records"), QStringLiteral("5"), server.target()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.output.contains(QStringLiteral("holds the program's tables already")))
        << again.output.toStdString();
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), QStringLiteral("37"));
}

// A schema kampelo without the tables is no half-made database of the tool's
// (it makes everything in one transaction): another role may have made it to
// put its own operators in the way. It is left alone, and the message says
// what was found and whose it is.
TEST(ServerTool, ADatabaseWithTheSchemaButNotTheTablesIsLeftAloneAndNamed)
{
    ServerTestDatabase server;
    {
        const PgConnection admin = TestServer::connect(server.name, QStringLiteral("postgres"));
        TestServer::exec(admin.get(),
                         QStringLiteral("DO $$BEGIN CREATE ROLE mallory; EXCEPTION WHEN duplicate_object OR "
                                        "unique_violation THEN NULL; END$$"));
        TestServer::exec(admin.get(), QStringLiteral("CREATE SCHEMA kampelo AUTHORIZATION mallory"));
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("old.mdb"));
    ASSERT_EQ(runTool({QStringLiteral("--demo"), file}).exitCode, 0);
    for (const QStringList& arguments : {QStringList{QStringLiteral("--demo"), server.target()},
                                         QStringList{QStringLiteral("--copy"), file, server.target()}}) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.output.contains(
            QStringLiteral("holds the schema kampelo, owned by the role mallory, but not the program's tables")))
            << run.output.toStdString();
    }
    EXPECT_EQ(
        server.scalar(QStringLiteral("SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = 'kampelo'")),
        QStringLiteral("mallory"));
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname IN ('public', 'kampelo')")),
              QStringLiteral("0"));
}

TEST(ServerTool, ADatabaseThatSortsByLanguageOrHoldsNoUtf8IsRefused)
{
    for (const char* settings : {"ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'",
                                 "ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C'"}) {
        const QString name = QStringLiteral("kampelo_unsuitable");
        {
            const PgConnection admin = TestServer::connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
            TestServer::exec(admin.get(),
                             QStringLiteral("CREATE DATABASE %1 OWNER kampelo TEMPLATE template0 %2")
                                 .arg(name, QLatin1String(settings)));
        }
        const ToolRun run = runTool({TestServer::connectionString(name)});
        EXPECT_EQ(run.exitCode, 1) << settings;
        EXPECT_TRUE(run.output.contains(QStringLiteral("createdb --encoding=UTF8 --lc-collate=C")))
            << run.output.toStdString();
        {
            const PgConnection owner = TestServer::connect(name);
            EXPECT_EQ(QByteArray(PQgetvalue(TestServer::exec(owner.get(),
                                                             QStringLiteral("SELECT count(*) FROM pg_namespace "
                                                                            "WHERE nspname = 'kampelo'"))
                                                .get(),
                                            0, 0)),
                      QByteArray("0"));
        }
        TestServer::dropDatabase(name);
    }
}

TEST(ServerTool, TheLinkFileSendsTheProgramToTheServer)
{
    ServerTestDatabase server;
    ASSERT_EQ(runTool({QStringLiteral("--demo"), server.target()}).exitCode, 0);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("Kampelorivandra.mdb"));
    const ToolRun run = runTool({QStringLiteral("--link"), server.target(), link});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();

    TKampelorivandraDatF1 module(dir.filePath(QStringLiteral("Kampelorivandra")));
    module.DataModuleCreate();
    module.Qry1->reload({Statements::kFullTable});
    EXPECT_EQ(module.Qry1->recordCount(), 37);
    EXPECT_EQ(module.Qry1->fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("offerte dakrenovatie Jansen"));

    const ToolRun existing = runTool({QStringLiteral("--link"), server.target(), link});
    EXPECT_EQ(existing.exitCode, 1);
    EXPECT_TRUE(existing.output.contains(QStringLiteral("exists already"))) << existing.output.toStdString();
}

TEST(ServerTool, ALinkWithAPasswordOrWithoutProofOfTheServerIsNotWritten)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("Kampelorivandra.mdb"));
    for (const char* connection :
         {"host=db.example dbname=kampelo user=kampelo password=secret channel_binding=require",
          "postgresql://kampelo:secret@db.example/kampelo?channel_binding=require", "host='unterminated",
          "host=db.example dbname=kampelo user=kampelo", "host=db.example dbname=kampelo channel_binding=require",
          "host=db.example dbname=kampelo sslmode=verify-full sslrootcert=/tmp/its-own.crt",
          "host=/run/postgresql dbname=kampelo requirepeer=mallory"}) {
        const ToolRun run = runTool({QStringLiteral("--link"), QString::fromUtf8(connection), link});
        EXPECT_EQ(run.exitCode, 1) << connection;
        EXPECT_FALSE(QFile::exists(link)) << connection;
        // The user's sentence for what is wrong with the link, naming the file.
        EXPECT_TRUE(run.output.contains(QStringLiteral("The link file \"%1\" ").arg(link))) << run.output.toStdString();
    }
    const ToolRun written
        = runTool({QStringLiteral("--link"),
                   QStringLiteral("host=db.example dbname=kampelo user=kampelo sslmode=verify-full"), link});
    EXPECT_EQ(written.exitCode, 0);
    EXPECT_TRUE(written.output.startsWith(QStringLiteral("Wrote the link file ") + link))
        << written.output.toStdString();
    EXPECT_TRUE(QFile::exists(link));
}

// A file with awkward values and gaps in its numbering: Ids 1 to 6 given out,
// 3 and 6 deleted, so the next Id is 7 wherever the records go.
class CopyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString big;
        for (int i = 0; big.size() < (1 << 20); ++i)
            big += QStringLiteral("line %1\twith\ttabs, 'quotes' and \\backslashes\\ \\N\r\n").arg(i);
        const std::vector<TempDatabase::Row> rows = {
            {QStringLiteral("it's \"quoted\" %_"), QStringLiteral("C:\\dir\\file.pdf\r\n\\N\r\n\ttab"),
             QStringLiteral("20240101_000000")},
            {QStringLiteral(""), std::nullopt, QStringLiteral("")},
            {QStringLiteral("gone"), {}, {}},
            {QStringLiteral("\uFEFFbom 😀 ΣΟΦΙΑΣ ß"), QStringLiteral("\\\\server\\share"), std::nullopt},
            {QStringLiteral("big"), big, QStringLiteral("x")},
            {QStringLiteral("gone too"), {}, {}},
        };
        for (const TempDatabase::Row& row : rows)
            file.insert(row);
        file.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id IN (3, 6);"
                                 "INSERT INTO Kampelorivandra_tab1_1 VALUES (4, 'merge ''x''', NULL, '\\')"));
    }

    TempDatabase file{TempDatabase::Kind::File, true};
};

TEST_F(CopyFixture, ToAServerAndBackKeepsEveryByteEveryIdAndTheNextId)
{
    ServerTestDatabase server;
    const ToolRun there = runTool({QStringLiteral("--copy"), file.filePath(), server.target()});
    ASSERT_EQ(there.exitCode, 0) << there.output.toStdString();
    EXPECT_TRUE(there.output.contains(QStringLiteral("Kampelorivandra_tab1: 4 records copied, next Id 7")))
        << there.output.toStdString();
    EXPECT_TRUE(there.output.contains(QStringLiteral("Kampelorivandra_tab1_1: 1 records copied")));
    const auto mainRows = fileRows(file.filePath(), kMainRows);
    ASSERT_EQ(mainRows.size(), size_t(4));
    EXPECT_EQ(server.rows(QString::fromLatin1(kMainRows)), mainRows);
    EXPECT_EQ(server.rows(QString::fromLatin1(kMergeRows)), fileRows(file.filePath(), kMergeRows));

    QTemporaryDir dir;
    const QString back = dir.filePath(QStringLiteral("back.mdb"));
    const ToolRun home = runTool({QStringLiteral("--copy"), server.target(), back});
    ASSERT_EQ(home.exitCode, 0) << home.output.toStdString();
    EXPECT_TRUE(home.output.contains(QStringLiteral("next Id 7"))) << home.output.toStdString();
    EXPECT_EQ(fileRows(back, kMainRows), mainRows);
    EXPECT_EQ(fileRows(back, kMergeRows), fileRows(file.filePath(), kMergeRows));

    // Where the records went, the next record the program inserts is number 7.
    TestServer::exec(TestServer::connect(server.name).get(),
                     QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('next')"));
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT max(Id) FROM Kampelorivandra_tab1")), QStringLiteral("7"));
    EXPECT_TRUE(fileRows(back, "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('next')").empty());
    EXPECT_EQ(fileRows(back, "SELECT max(Id) FROM Kampelorivandra_tab1").front().front(), QStringLiteral("7"));
}

const char* const kLogRows = "SELECT Change, Id, Version, Kind, Steekweoorden, Aantek, Stamp, ChangedAt, ChangedBy "
                             "FROM Kampelorivandra_hist ORDER BY Change";

TEST_F(CopyFixture, AFileWithoutALogGivesEveryRecordAnAsFoundVersion)
{
    ServerTestDatabase server;
    const ToolRun there = runTool({QStringLiteral("--copy"), file.filePath(), server.target()});
    ASSERT_EQ(there.exitCode, 0) << there.output.toStdString();
    EXPECT_FALSE(there.output.contains(QStringLiteral("Kampelorivandra_hist"))) << there.output.toStdString();
    EXPECT_EQ(server.rows(QStringLiteral("SELECT Change, Id, Version, Kind, ChangedBy FROM Kampelorivandra_hist "
                                         "ORDER BY Change")),
              (std::vector<QStringList>{{"1", "1", "1", "as found", TestServer::kUser},
                                        {"2", "2", "1", "as found", TestServer::kUser},
                                        {"3", "4", "1", "as found", TestServer::kUser},
                                        {"4", "5", "1", "as found", TestServer::kUser}}));
}

// The log goes over exactly: every change with its number, version, kind,
// values, time and who; a record whose versions were gone gets an "as found"
// one; the next change is numbered after them, there and back.
TEST_F(CopyFixture, ToAServerAndBackKeepsTheChangeLogExactly)
{
    file.addHistory(QStringLiteral("admin"));
    file.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = 'nieuw' WHERE Id = 1;"
                             "DELETE FROM Kampelorivandra_tab1 WHERE Id = 2;"
                             "INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden) VALUES (2, 'terug');"
                             "DELETE FROM Kampelorivandra_hist WHERE Id = 5"));
    const std::vector<QStringList> log = fileRows(file.filePath(), kLogRows);
    ASSERT_EQ(log.size(), 6U);

    ServerTestDatabase server;
    const ToolRun there = runTool({QStringLiteral("--copy"), file.filePath(), server.target()});
    ASSERT_EQ(there.exitCode, 0) << there.output.toStdString();
    EXPECT_TRUE(there.output.contains(QStringLiteral("Kampelorivandra_hist: 6 versions copied")))
        << there.output.toStdString();
    std::vector<QStringList> onServer = server.rows(QString::fromLatin1(kLogRows));
    ASSERT_EQ(onServer.size(), 7U);
    EXPECT_EQ(std::vector<QStringList>(onServer.begin(), onServer.begin() + 6), log);
    EXPECT_EQ(onServer.back()[0], QString::number(log.back()[0].toLongLong() + 1));
    EXPECT_EQ(onServer.back().mid(1, 3), (QStringList{"5", "1", "as found"}));
    EXPECT_EQ(onServer.back()[8], QString::fromLatin1(TestServer::kUser));

    TestServer::exec(TestServer::connect(server.name).get(),
                     QStringLiteral("UPDATE Kampelorivandra_tab1 SET Stamp = 'on the server' WHERE Id = 4"));
    onServer = server.rows(QString::fromLatin1(kLogRows));
    ASSERT_EQ(onServer.size(), 8U);
    EXPECT_EQ(onServer.back()[0], QString::number(log.back()[0].toLongLong() + 2));
    EXPECT_EQ(onServer.back().mid(1, 3), (QStringList{"4", "2", "changed"}));

    QTemporaryDir dir;
    const QString back = dir.filePath(QStringLiteral("back.mdb"));
    const ToolRun home = runTool({QStringLiteral("--copy"), server.target(), back});
    ASSERT_EQ(home.exitCode, 0) << home.output.toStdString();
    EXPECT_TRUE(home.output.contains(QStringLiteral("Kampelorivandra_hist: 8 versions copied")))
        << home.output.toStdString();
    EXPECT_EQ(fileRows(back, kLogRows), onServer);
    EXPECT_TRUE(fileRows(back, "DELETE FROM Kampelorivandra_tab1 WHERE Id = 4").empty());
    const std::vector<QStringList> after = fileRows(back, kLogRows);
    ASSERT_EQ(after.size(), 9U);
    EXPECT_EQ(after.back()[0], QString::number(log.back()[0].toLongLong() + 3));
    EXPECT_EQ(after.back().mid(1, 3), (QStringList{"4", "3", "deleted"}));
}

TEST_F(CopyFixture, AServerDatabaseThatHoldsTheTablesIsLeftAlone)
{
    ServerTestDatabase server;
    ASSERT_EQ(runTool({QStringLiteral("--demo"), server.target()}).exitCode, 0);
    const ToolRun run = runTool({QStringLiteral("--copy"), file.filePath(), server.target()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("holds the program's tables already"))) << run.output.toStdString();
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), QStringLiteral("37"));
}

TEST_F(CopyFixture, TextTheServerCannotHoldStopsTheCopyAndLeavesNothing)
{
    // A NUL character inside a text, as another program may have stored it in a file.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const SqliteDb db(raw);
    sqlite3_stmt* rawInsert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.get(), "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES (?)", -1,
                                 &rawInsert, nullptr),
              SQLITE_OK);
    const SqliteStatement insert(rawInsert);
    ASSERT_EQ(sqlite3_bind_text(rawInsert, 1, "a\0b", 3, SQLITE_STATIC), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(rawInsert), SQLITE_DONE);

    ServerTestDatabase server;
    const ToolRun run = runTool({QStringLiteral("--copy"), file.filePath(), server.target()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("0x00"))) << run.output.toStdString();
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = 'kampelo'")),
              QStringLiteral("0"));
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT to_regclass('public.kampelorivandra_tab1') IS NULL")),
              QStringLiteral("t"));
}

// A sheet into a server database: its records in one transaction, so that a
// row that cannot be stored leaves the database as it was.
TEST(ServerTool, ASheetComesOverWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const auto sheet = [&](const char* name, const QByteArray& bytes) {
        QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QByteArray rows = "id,AANTEK,stamp\r\n3,\"two\r\nlines\",\r\n7,\"\",x\r\n";
    ServerTestDatabase server;
    const ToolRun refused
        = runTool({QStringLiteral("--copy"), sheet("bad.csv", rows + "7,again,\r\n"), server.target()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("line 5: its Id 7 is given already on line 4")))
        << refused.output.toStdString();
    EXPECT_EQ(server.scalar(QStringLiteral("SELECT to_regclass('public.kampelorivandra_tab1') IS NULL")),
              QStringLiteral("t"));

    const ToolRun copied = runTool({QStringLiteral("--copy"), sheet("good.csv", rows), server.target()});
    ASSERT_EQ(copied.exitCode, 0) << copied.output.toStdString();
    EXPECT_TRUE(copied.output.contains(QStringLiteral("Kampelorivandra_tab1: 2 records copied, next Id 8")))
        << copied.output.toStdString();
    EXPECT_EQ(server.scalar(QStringLiteral(
                  "SELECT string_agg(Id || ':' || coalesce(Steekweoorden, 'NULL') || ':' || coalesce(Aantek, 'NULL')"
                  " || ':' || coalesce(Stamp, 'NULL'), '|' ORDER BY Id) FROM Kampelorivandra_tab1")),
              QStringLiteral("3:NULL:two\r\nlines:NULL|7:NULL::x"));
}

TEST(ServerTool, AServerWithoutTheTablesCopiesNothing)
{
    ServerTestDatabase empty;
    TestServer::exec(TestServer::connect(empty.name).get(), QStringLiteral("CREATE TABLE adressen (naam text)"));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copy.mdb"));
    const ToolRun run = runTool({QStringLiteral("--copy"), empty.target(), target});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("database %1 on ").arg(empty.name))) << run.output.toStdString();
    EXPECT_TRUE(
        run.output.contains(QStringLiteral(" has no table Kampelorivandra_tab1 (it holds the table adressen); a "
                                           "database of the program holds the two tables")))
        << run.output.toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
