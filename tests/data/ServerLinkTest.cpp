// The link file: Kampelorivandra.mdb beside the executable naming a database
// server instead of holding the tables. What a good link reaches, the one clear
// error at start-up for each way a link can be unfit, and that nothing in the
// environment (the PG* variables libpq reads) steers the connection.

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/SqliteHandles.h"
#include "statements/FullTable.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct LinkCase {
    const char* name;
    // Rows of the link table; {server} stands for the server's host and port,
    // {host} for its host only, {db} for the database made for the test.
    std::vector<const char*> rows;
    const char* error; // a part of the start-up error; empty when the link is good
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// A database made for each test, and a pretended executable in a folder of its own.
class LinkFixture {
public:
    explicit LinkFixture(bool withSchema = true)
        : database(TestServer::createDatabase(withSchema))
    {
        if (withSchema) {
            const PgConnection owner = TestServer::connect(database);
            TestServer::exec(owner.get(),
                             QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) "
                                            "VALUES ('from the server')"));
        }
    }
    ~LinkFixture() { TestServer::dropDatabase(database); }

    QString exePath() const { return dir.path() + QStringLiteral("/Kampelorivandra"); }
    QString linkPath() const { return dir.path() + QStringLiteral("/Kampelorivandra.mdb"); }

    QString expand(QString row) const
    {
        const QString address = TestServer::address();
        const QString host = address.section(u' ', 0, 0).section(u'=', 1);
        return row.replace(QStringLiteral("{server}"), address)
            .replace(QStringLiteral("{host}"), host)
            .replace(QStringLiteral("{db}"), database);
    }

    // Writes the link file with rows, starts the data module on it as the
    // program does and reads the first record's keywords. Returns them, or
    // the error that start-up or reading raised.
    QString startAndRead(const std::vector<const char*>& rows)
    {
        QStringList expanded;
        for (const char* row : rows)
            expanded << expand(QString::fromUtf8(row));
        QFile::remove(linkPath());
        TestServer::writeLinkFile(linkPath(), expanded);
        return startAndRead();
    }
    QString startAndRead()
    {
        TKampelorivandraDatF1 module(exePath());
        try {
            module.DataModuleCreate();
            module.Qry1->reload({Statements::kFullTable});
            return module.Qry1->fieldByName(QStringLiteral("Steekweoorden"));
        } catch (const EngineError& e) {
            EXPECT_FALSE(module.Con1->connected()) << "a failed start-up left the connection open";
            EXPECT_FALSE(module.Con1->keepConnection());
            return QStringLiteral("error: ") + e.message();
        }
    }

    QTemporaryDir dir;
    QString database;
};

class Link : public ::testing::TestWithParam<LinkCase> { };

TEST_P(Link, StartsOnAGoodLinkAndRefusesAnUnfitOneWithOneClearError)
{
    const LinkCase& c = GetParam();
    LinkFixture fixture;
    const QString result = fixture.startAndRead(c.rows);
    if (*c.error == '\0') {
        EXPECT_EQ(result, QStringLiteral("from the server"));
    } else {
        EXPECT_TRUE(result.startsWith(QStringLiteral("error: "))) << result.toStdString();
        EXPECT_TRUE(result.contains(QString::fromUtf8(c.error))) << result.toStdString();
        EXPECT_TRUE(result.contains(fixture.linkPath())) << "the message names the link file: " << result.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Link,
    ::testing::Values(
        LinkCase{"KeyValuePairs", {"{server} dbname={db} user=kampelo"}, ""},
        LinkCase{"Uri", {"postgresql://kampelo@/{db}?host={host}&port=5432"}, ""},
        LinkCase{"QuotedValuesAndBlanks", {"  host='{host}' port = 5432 dbname='{db}' user='kampelo'  "}, ""},
        LinkCase{"NoRow", {}, "must hold exactly one connection string in its table Kampelorivandra_link, but holds 0"},
        LinkCase{"TwoRows", {"{server} dbname={db} user=kampelo", "{server} dbname={db} user=kampelo"}, "but holds 2"},
        LinkCase{"EmptyRow", {"  "}, "holds an empty connection string"},
        LinkCase{"Password", {"{server} dbname={db} user=kampelo password=secret"}, "holds a password"},
        LinkCase{"PasswordInUri", {"postgresql://kampelo:secret@/{db}?host={host}"}, "holds a password"},
        LinkCase{"KeyPassword", {"{server} dbname={db} user=kampelo sslpassword=secret"}, "holds a password"},
        LinkCase{"Service", {"service=kampelo"}, "names a connection service"},
        LinkCase{"NotAConnectionString", {"host='{host}"}, "holds no valid connection string"},
        LinkCase{"UnknownOption", {"{server} dbname={db} colour=blue"}, "holds no valid connection string"},
        LinkCase{"ServerNotThere",
                 {"host=/nonexistent/kampelo port=5432 dbname={db} user=kampelo"},
                 "Could not connect to the database server"},
        LinkCase{"LoginRefused", {"{server} dbname={db} user=nobody"}, "role \"nobody\" does not exist"},
        LinkCase{"DatabaseNotThere", {"{server} dbname=nowhere user=kampelo"}, "database \"nowhere\" does not exist"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(LinkTo, ADatabaseNotMadeForTheProgramIsRefused)
{
    LinkFixture fixture(false);
    const QString result = fixture.startAndRead({"{server} dbname={db} user=kampelo"});
    EXPECT_TRUE(result.contains(QStringLiteral("lacks the schema kampelo"))) << result.toStdString();
}

TEST(LinkTo, NothingElseInTheLinkFileIsUsed)
{
    LinkFixture fixture;
    TestServer::writeLinkFile(fixture.linkPath(),
                              {fixture.expand(QStringLiteral("{server} dbname={db} user=kampelo"))});
    // The file also holds the program's tables, with a record of its own.
    const QString fileTables = QStringLiteral(
        "CREATE TABLE Kampelorivandra_tab1 (Id INTEGER PRIMARY KEY, Steekweoorden TEXT, Aantek TEXT, Stamp TEXT);"
        "INSERT INTO Kampelorivandra_tab1 VALUES (1, 'from the file', NULL, NULL);");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(fixture.linkPath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const SqliteDb file(raw);
    ASSERT_EQ(sqlite3_exec(file.get(), fileTables.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(fixture.startAndRead(), QStringLiteral("from the server"));
}

// Sets the environment variables for its lifetime, restoring what was there.
class Environment {
public:
    explicit Environment(const std::map<const char*, QString>& variables)
    {
        for (const auto& [name, value] : variables) {
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
            qputenv(name, value.toUtf8());
        }
    }
    ~Environment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::map<const char*, std::optional<QByteArray>> saved_;
};

TEST(LinkTo, TheEnvironmentCannotSteerTheConnectionOrItsSettings)
{
    LinkFixture fixture;
    const QString host = fixture.expand(QStringLiteral("{host}"));
    const Environment bogus({
        {"PGHOST", QStringLiteral("/nonexistent")},
        {"PGHOSTADDR", QStringLiteral("192.0.2.1")},
        {"PGPORT", QStringLiteral("1")},
        {"PGUSER", QStringLiteral("nobody")},
        {"PGDATABASE", QStringLiteral("nowhere")},
        {"PGPASSWORD", QStringLiteral("bogus")},
        {"PGOPTIONS",
         QStringLiteral("-c search_path=public -c standard_conforming_strings=off "
                        "-c default_transaction_read_only=on -c lock_timeout=1")},
        {"PGCLIENTENCODING", QStringLiteral("LATIN1")},
        {"PGAPPNAME", QStringLiteral("bogus")},
        {"PGCONNECT_TIMEOUT", QStringLiteral("1")},
        {"PGDATESTYLE", QStringLiteral("German")},
        {"PGTZ", QStringLiteral("Pacific/Kiritimati")},
        {"PGTARGETSESSIONATTRS", QStringLiteral("read-only")},
    });
    // The link names the host, the database and the user, not the port (5432).
    TestServer::writeLinkFile(fixture.linkPath(),
                              {QStringLiteral("host=%1 dbname=%2 user=kampelo").arg(host, fixture.database)});
    TKampelorivandraDatF1 module(fixture.exePath());
    ASSERT_NO_THROW(module.DataModuleCreate());
    Query& query = *module.Qry1;
    query.executeStatement({QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) "
                                           "VALUES ('Ärger C:\\dir\\')")});
    EXPECT_EQ(query.rowsAffected(), 1) << "writes are allowed";
    query.reload({QStringLiteral("SELECT Steekweoorden, current_setting('DateStyle') AS d, "
                                 "current_setting('application_name') AS a, "
                                 "current_setting('lock_timeout') AS l FROM Kampelorivandra_tab1 "
                                 "WHERE Steekweoorden LIKE '%ärger c:\\dir\\%'")});
    ASSERT_EQ(query.recordCount(), 1) << "LIKE folds and takes the backslash as itself";
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("Ärger C:\\dir\\"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("d")), QStringLiteral("ISO, YMD"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("a")), QStringLiteral("Kampelorivandra"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("l")), QStringLiteral("5s"));
}

TEST(LinkTo, WhatTheLinkLeavesOutIsNotTakenFromTheEnvironment)
{
    LinkFixture fixture;
    const QString host = fixture.expand(QStringLiteral("{host}"));
    // Each variable would lead the connection to the test database; the link
    // leaves the option out, so the connection must go elsewhere and fail.
    const Environment leading({
        {"PGHOST", host},
        {"PGPORT", QStringLiteral("5432")},
        {"PGDATABASE", fixture.database},
        {"PGUSER", QStringLiteral("kampelo")},
    });
    for (const char* row : {"port=5432 dbname={db} user=kampelo", "{server} user=kampelo", "{server} dbname={db}"}) {
        const QString result = fixture.startAndRead({row});
        EXPECT_TRUE(result.startsWith(QStringLiteral("error: Could not connect")))
            << row << ": " << result.toStdString();
    }
}

} // namespace
