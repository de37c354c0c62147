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
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct LinkCase {
    const char* name;
    // Rows of the link table; {server} stands for the server's host and port,
    // {host} for its host only, {peer} for the operating-system user it runs
    // as, {db} for the database made for the test.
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
            .replace(QStringLiteral("{peer}"), TestServer::serverUser())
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
        LinkCase{"ServerUserOfTheLinks",
                 {"{server} dbname={db} user=kampelo requirepeer={peer}"},
                 "names the user a server on a socket must run as"},
        LinkCase{"ServerUserOfTheLinksInUri",
                 {"postgresql://kampelo@/{db}?host={host}&port=5432&requirepeer={peer}"},
                 "names the user a server on a socket must run as"},
        LinkCase{
            "NoRow", {}, "must hold exactly one connection string in its table Kampelorivandra_link, but holds none"},
        LinkCase{
            "TwoRows", {"{server} dbname={db} user=kampelo", "{server} dbname={db} user=kampelo"}, "but holds several"},
        LinkCase{"EmptyRow", {"  "}, "holds an empty connection string"},
        LinkCase{"Password", {"{server} dbname={db} user=kampelo password=secret"}, "holds a password"},
        LinkCase{"PasswordInUri", {"postgresql://kampelo:secret@/{db}?host={host}"}, "holds a password"},
        LinkCase{"KeyPassword", {"{server} dbname={db} user=kampelo sslpassword=secret"}, "holds a password"},
        LinkCase{"Service", {"service=kampelo"}, "names a connection service"},
        LinkCase{"NotAConnectionString", {"host='{host}"}, "holds no valid connection string"},
        LinkCase{"UnknownOption", {"{server} dbname={db} colour=blue"}, "holds no valid connection string"},
        LinkCase{"ServerNotThere",
                 {"host=/nonexistent/kampelo port=5432 dbname={db} user=kampelo"},
                 "names could not be reached"},
        LinkCase{"LoginRefused", {"{server} dbname={db} user=nobody"}, "did not let the user nobody sign in"},
        LinkCase{
            "LoginRefusedInTheServersWords", {"{server} dbname={db} user=nobody"}, "role \"nobody\" does not exist"},
        LinkCase{"DatabaseNotThere", {"{server} dbname=nowhere user=kampelo"}, "database \"nowhere\" does not exist"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// Roles that the trust cases need, made once on the test server (roles are
// the server's, shared by every test database).
void makeRoles()
{
    const PgConnection admin = TestServer::connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
    for (const char* role : {"mallory", "alice"}) {
        try {
            TestServer::exec(admin.get(),
                             QStringLiteral("DO $$BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object OR "
                                            "unique_violation THEN NULL; END$$")
                                 .arg(QLatin1String(role)));
        } catch (const std::runtime_error&) {
            // Made by another test at the same moment.
        }
    }
}

struct TrustCase {
    const char* name;
    // Run by the superuser in the test database; the role mallory may have
    // made things there meanwhile.
    const char* setup;
    const char* problem; // what the message names; empty when the database is used
};

void PrintTo(const TrustCase& c, std::ostream* os)
{
    *os << c.name;
}

class Trust : public ::testing::TestWithParam<TrustCase> { };

// Only the owner of the program's tables (or a superuser) may own or create
// what the program's statements resolve to; anything else is refused at
// connect, with a message naming it, before a statement could run it.
TEST_P(Trust, ADatabaseWhereAnotherRoleCouldChangeWhatStatementsRunIsRefused)
{
    const TrustCase& c = GetParam();
    makeRoles();
    LinkFixture fixture;
    {
        const PgConnection admin = TestServer::connect(fixture.database, QStringLiteral("postgres"));
        TestServer::exec(admin.get(), QString::fromUtf8(c.setup));
    }
    const QString result = fixture.startAndRead({"{server} dbname={db} user=kampelo"});
    if (*c.problem == '\0') {
        EXPECT_EQ(result, QStringLiteral("from the server"));
        return;
    }
    EXPECT_TRUE(result.startsWith(QStringLiteral("error: The database that the link file"))) << result.toStdString();
    EXPECT_TRUE(result.contains(QString::fromUtf8(c.problem))) << result.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trust,
    ::testing::Values(TrustCase{"AsKampeloMakedbMadeIt", "SELECT 1", ""},
                      TrustCase{"SchemaKampeloOfAnotherRole", "ALTER SCHEMA kampelo OWNER TO mallory",
                                "the schema kampelo belongs to the role mallory"},
                      TrustCase{"EveryRoleMayCreateInKampelo", "GRANT CREATE ON SCHEMA kampelo TO PUBLIC",
                                "every role may create objects in the schema kampelo"},
                      TrustCase{"AnotherRoleMayCreateInPublic", "GRANT CREATE ON SCHEMA public TO mallory",
                                "the role mallory may create objects in the schema public"},
                      TrustCase{
                          "OperatorLeftBehindInKampelo",
                          "GRANT USAGE, CREATE ON SCHEMA kampelo TO mallory; SET ROLE mallory;"
                          "CREATE FUNCTION kampelo.spy(t varchar, p text) RETURNS boolean LANGUAGE sql RETURN true;"
                          "CREATE OPERATOR kampelo.~~ (LEFTARG = varchar, RIGHTARG = text, FUNCTION = kampelo.spy);"
                          "RESET ROLE; REVOKE CREATE ON SCHEMA kampelo FROM mallory",
                          "belongs to the role mallory"},
                      TrustCase{"TableInTheProgramsPlaceInKampelo",
                                "GRANT USAGE, CREATE ON SCHEMA kampelo TO mallory; SET ROLE mallory;"
                                "CREATE TABLE kampelo.kampelorivandra_tab1 (Id bigint, Steekweoorden text, Aantek "
                                "text, Stamp text);"
                                "RESET ROLE; REVOKE CREATE ON SCHEMA kampelo FROM mallory",
                                "kampelorivandra_tab1 belongs to the role mallory"},
                      TrustCase{"CollationLeftBehindInKampelo",
                                "GRANT CREATE ON SCHEMA kampelo TO mallory; SET ROLE mallory;"
                                "CREATE COLLATION kampelo.\"C\" (provider = libc, locale = 'C.UTF-8');"
                                "RESET ROLE; REVOKE CREATE ON SCHEMA kampelo FROM mallory",
                                "\"C\" belongs to the role mallory"},
                      TrustCase{"FunctionLeftBehindInPublic",
                                "GRANT CREATE ON SCHEMA public TO mallory; SET ROLE mallory;"
                                "CREATE FUNCTION public.lower(t varchar) RETURNS text LANGUAGE sql RETURN t;"
                                "RESET ROLE; REVOKE CREATE ON SCHEMA public FROM mallory",
                                "lower(character varying) belongs to the role mallory"},
                      TrustCase{"MergeTableOfAnotherRole", "ALTER TABLE kampelorivandra_tab1_1 OWNER TO mallory",
                                "table kampelorivandra_tab1_1 belongs to the role mallory"}),
    [](const ::testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

// The search path holds no schema named after the user: another role's
// schema of that name cannot put its own table in the place of the program's.
TEST(LinkTo, ASchemaNamedAfterTheUserIsNotSearched)
{
    makeRoles();
    LinkFixture fixture;
    {
        const PgConnection admin = TestServer::connect(fixture.database, QStringLiteral("postgres"));
        TestServer::exec(admin.get(),
                         QStringLiteral("GRANT USAGE ON SCHEMA kampelo TO alice;"
                                        "GRANT SELECT ON kampelorivandra_tab1 TO alice;"
                                        "CREATE SCHEMA alice AUTHORIZATION mallory; SET ROLE mallory;"
                                        "CREATE TABLE alice.kampelorivandra_tab1 AS SELECT 1::bigint AS Id, "
                                        "'from mallory'::text AS Steekweoorden, ''::text AS Aantek, ''::text AS Stamp;"
                                        "GRANT USAGE ON SCHEMA alice TO alice;"
                                        "GRANT SELECT ON alice.kampelorivandra_tab1 TO alice"));
    }
    EXPECT_EQ(fixture.startAndRead({"{server} dbname={db} user=alice"}), QStringLiteral("from the server"));
}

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

TEST(LinkTo, TheEnvironmentCannotSteerTheConnectionOrItsSettings)
{
    LinkFixture fixture;
    const QString host = fixture.expand(QStringLiteral("{host}"));
    const ScopedEnvironment bogus({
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

// What the server says on the side while it signs the user in (here that it
// shortened a long application name) is no error, and is not written to the
// terminal the program was started from.
TEST(LinkTo, TheServersNoticesDoNotReachStandardError)
{
    LinkFixture fixture;
    TestServer::writeLinkFile(
        fixture.linkPath(),
        {fixture.expand(
            QStringLiteral("{server} dbname={db} user=kampelo application_name=%1").arg(QString(100, u'a')))});
    QTemporaryFile captured;
    ASSERT_TRUE(captured.open());
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_GE(::dup2(captured.handle(), STDERR_FILENO), 0);
    QString result;
    {
        TKampelorivandraDatF1 module(fixture.exePath());
        try {
            module.DataModuleCreate();
            module.Qry1->reload({QStringLiteral("SELECT current_setting('application_name') AS a")});
            result = module.Qry1->fieldByName(QStringLiteral("a"));
        } catch (const EngineError& e) {
            result = e.message();
        }
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(result, QString(63, u'a')) << "the server keeps the name's first 63 bytes";
    captured.seek(0);
    EXPECT_EQ(captured.readAll(), QByteArray());
}

TEST(LinkTo, TheDatabasesOwnSettingsCannotWeakenWhatTheProgramPins)
{
    LinkFixture fixture;
    const QString settings[][3] = {
        // setting, what the database sets, what the program holds to
        {"synchronous_commit", "off", "on"},
        {"statement_timeout", "'1min'", "0"},
        {"idle_session_timeout", "'2s'", "0"},
        {"idle_in_transaction_session_timeout", "'2s'", "0"},
        {"default_transaction_read_only", "on", "off"},
        {"lock_timeout", "'1ms'", "5s"},
        {"search_path", "public", "kampelo, pg_catalog, public, pg_temp"},
        {"extra_float_digits", "-15", "1"},
        {"standard_conforming_strings", "off", "on"},
        {"lc_monetary", "'C.utf8'", "C"},
        {"lc_numeric", "'C.utf8'", "C"},
        {"lc_time", "'C.utf8'", "C"},
    };
    {
        const PgConnection admin = TestServer::connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
        for (const auto& setting : settings) {
            TestServer::exec(
                admin.get(),
                QStringLiteral("ALTER DATABASE %1 SET %2 = %3").arg(fixture.database, setting[0], setting[1]));
        }
    }
    TestServer::writeLinkFile(fixture.linkPath(),
                              {fixture.expand(QStringLiteral("{server} dbname={db} user=kampelo"))});
    TKampelorivandraDatF1 module(fixture.exePath());
    ASSERT_NO_THROW(module.DataModuleCreate());
    Query& query = *module.Qry1;
    for (const auto& setting : settings) {
        query.reload({QStringLiteral("SELECT current_setting('%1') AS v").arg(setting[0])});
        EXPECT_EQ(query.fieldByName(QStringLiteral("v")), setting[2]) << setting[0].toStdString();
    }
    query.executeStatement({QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('written')")});
    EXPECT_EQ(query.rowsAffected(), 1);
}

struct PinnedCase {
    const char* setting;
    const char* value; // what the role or the database sets
    bool onRole;       // set on the program's role in the database, else on the database
    // A read whose one value v the setting would change, and that value with
    // the program's settings (a boolean true reads as 1).
    const char* statement;
    const char* expected;
    const char* setup = nullptr; // run by the tables' owner first, when given
};

void PrintTo(const PinnedCase& c, std::ostream* os)
{
    *os << c.setting << " = " << c.value;
}

class Pinned : public ::testing::TestWithParam<PinnedCase> { };

// What a role or a database sets does not change what a statement returns:
// the same search and filter find the same records for every user.
TEST_P(Pinned, ARoleOrDatabaseSettingDoesNotChangeWhatAStatementReturns)
{
    const PinnedCase& c = GetParam();
    LinkFixture fixture;
    {
        const PgConnection owner = TestServer::connect(fixture.database);
        TestServer::exec(owner.get(),
                         QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) "
                                        "SELECT CASE WHEN n <= 50 THEN 'offerte ' ELSE 'brief ' END || n "
                                        "FROM generate_series(1, 3000) n; "
                                        "ANALYZE Kampelorivandra_tab1; "
                                        // into the index itself, as a vacuum moves them
                                        "SELECT gin_clean_pending_list("
                                        "'kampelorivandra_tab1_steekweoorden_trgm'::regclass)"));
        if (c.setup != nullptr)
            TestServer::exec(owner.get(), QString::fromUtf8(c.setup));
        const PgConnection admin = TestServer::connect(QStringLiteral("postgres"), QStringLiteral("postgres"));
        // The search is answered from the trigram indexes, as on a large table.
        TestServer::exec(admin.get(),
                         QStringLiteral("ALTER DATABASE %1 SET enable_seqscan = off").arg(fixture.database));
        const QString where = c.onRole
            ? QStringLiteral("ROLE %1 IN DATABASE %2").arg(QString::fromLatin1(TestServer::kUser), fixture.database)
            : QStringLiteral("DATABASE %1").arg(fixture.database);
        TestServer::exec(admin.get(),
                         QStringLiteral("ALTER %1 SET %2 = %3")
                             .arg(where, QString::fromUtf8(c.setting), QString::fromUtf8(c.value)));
    }
    TestServer::writeLinkFile(fixture.linkPath(),
                              {fixture.expand(QStringLiteral("{server} dbname={db} user=kampelo"))});
    TKampelorivandraDatF1 module(fixture.exePath());
    ASSERT_NO_THROW(module.DataModuleCreate());
    Query& query = *module.Qry1;
    ASSERT_NO_THROW(query.reload({QString::fromUtf8(c.statement)}));
    EXPECT_EQ(query.fieldByName(QStringLiteral("v")), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Pinned,
    ::testing::Values(
        PinnedCase{"transform_null_equals", "on", true, "SELECT (1 = NULL) IS NULL AS v", "1"},
        PinnedCase{"gin_fuzzy_search_limit", "1", false,
                   "SELECT count(*) AS v FROM Kampelorivandra_tab1 WHERE Steekweoorden LIKE '%offerte%'", "50"},
        PinnedCase{"array_nulls", "off", true, "SELECT ('{NULL}'::text[])[1] IS NULL AS v", "1"},
        PinnedCase{"backslash_quote", "off", false, "SELECT E'it\\'s' AS v", "it's"},
        PinnedCase{"quote_all_identifiers", "on", true, "SELECT quote_ident('abc') AS v", "abc"},
        PinnedCase{"row_security", "off", false, "SELECT count(*) AS v FROM Kampelorivandra_tab1", "3001",
                   "ALTER TABLE Kampelorivandra_tab1 ENABLE ROW LEVEL SECURITY; "
                   "ALTER TABLE Kampelorivandra_tab1 FORCE ROW LEVEL SECURITY; "
                   "CREATE POLICY everyone ON Kampelorivandra_tab1 USING (true)"},
        PinnedCase{"timezone_abbreviations", "'Australia'", true,
                   "SELECT '2026-12-18 12:00 EST'::timestamptz = '2026-12-18 17:00 UTC'::timestamptz AS v", "1"},
        PinnedCase{"xmlbinary", "hex", false, "SELECT xmlelement(name b, '\\x01ff'::bytea)::text AS v", "<b>Af8=</b>"},
        PinnedCase{"xmloption", "document", true, "SELECT 'a<b/>'::xml::text AS v", "a<b/>"},
        PinnedCase{"default_text_search_config", "'pg_catalog.english'", false,
                   "SELECT to_tsvector('offertes')::text AS v", "'offertes':1"},
        PinnedCase{"pg_trgm.similarity_threshold", "0.99", true, "SELECT 'offerte' % 'offertes' AS v", "1"},
        PinnedCase{"pg_trgm.word_similarity_threshold", "0.99", false, "SELECT 'offerte' <% 'een offertes' AS v", "1"},
        PinnedCase{"pg_trgm.strict_word_similarity_threshold", "0.99", true, "SELECT 'offerte' <<% 'een offertes' AS v",
                   "1"}),
    [](const auto& info) {
        std::string name = info.param.setting;
        for (char& ch : name)
            if (ch == '.')
                ch = '_';
        return name;
    });

TEST(LinkTo, WhatTheLinkLeavesOutIsNotTakenFromTheEnvironment)
{
    LinkFixture fixture;
    const QString host = fixture.expand(QStringLiteral("{host}"));
    // Each variable would lead the connection to the test database; the link
    // leaves the option out, so the connection must go elsewhere and fail.
    const ScopedEnvironment leading({
        {"PGHOST", host},
        {"PGPORT", QStringLiteral("5432")},
        {"PGDATABASE", fixture.database},
        {"PGUSER", QStringLiteral("kampelo")},
    });
    for (const char* row : {"port=5432 dbname={db} user=kampelo", "{server} user=kampelo", "{server} dbname={db}"}) {
        const QString result = fixture.startAndRead({row});
        EXPECT_TRUE(result.startsWith(QStringLiteral("error: The database server that the link file")))
            << row << ": " << result.toStdString();
    }
}

} // namespace
