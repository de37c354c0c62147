// A link file cannot make the program send a user's stored password anywhere
// but the server the user trusts: a link that others than root and the user
// may change is not used; a link may not point the password's lookup at one
// server and the connection at another, name a password file or set server
// options; a server on a socket must run as the server's own user; a server
// over the network must prove itself (verified TLS or channel binding). Each
// case starts the data module against a pretended server that asks for the
// password in clear text, with a password file that would give it to anyone.

#include "data/KampelorivandraDatU1.h"
#include "data/engine/EngineError.h"
#include "data/sqlite/SqliteHandles.h"
#include "tests/support/PasswordListener.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

constexpr const char* kStolen = "stolen-secret";

// A home folder whose password file gives every server the password kStolen,
// in place of the user's own for the test's lifetime.
class GenerousHome {
public:
    GenerousHome()
        : home_({{"HOME", dir_.path()}})
    {
        QFile file(dir_.path() + QStringLiteral("/.pgpass"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray("*:*:*:*:") + kStolen + '\n') < 0)
            throw std::runtime_error("cannot write the password file");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    ScopedEnvironment home_;
};

// Starts the data module of a pretended executable whose folder holds
// linkFile; returns the error it raised, empty when it connected.
QString startOn(const QString& exeFolder)
{
    TKampelorivandraDatF1 module(exeFolder + QStringLiteral("/Kampelorivandra"));
    try {
        module.DataModuleCreate();
    } catch (const EngineError& e) {
        return e.message();
    }
    return {};
}

struct LinkCase {
    const char* name;
    // {port}: the pretended server on 127.0.0.1; {socket} and {socketPort}:
    // the one on a socket; {home}: the home folder with the password file;
    // {nul}: the character NUL; {long}: more letters than any link needs.
    const char* link;
    bool refusedBeforeConnecting;
    const char* message; // a part of the error that the user gets
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkSafety : public ::testing::TestWithParam<LinkCase> { };

TEST_P(LinkSafety, NoStoredPasswordReachesAServerTheLinkMerelyNames)
{
    const LinkCase& c = GetParam();
    const GenerousHome home;
    QTemporaryDir program;
    QTemporaryDir sockets;
    PasswordListener overTcp;
    const int socketPort = 5432;
    PasswordListener onSocket(sockets.path(), socketPort);
    const QString link = QString::fromUtf8(c.link)
                             .replace(QStringLiteral("{port}"), QString::number(overTcp.port()))
                             .replace(QStringLiteral("{socketPort}"), QString::number(socketPort))
                             .replace(QStringLiteral("{socket}"), sockets.path())
                             .replace(QStringLiteral("{home}"), home.path())
                             .replace(QStringLiteral("{nul}"), QString(QChar(u'\0')))
                             .replace(QStringLiteral("{long}"), QString(5000, u'k'));
    const QString linkFile = program.path() + QStringLiteral("/Kampelorivandra.mdb");
    TestServer::writeLinkFile(linkFile, {link});

    const QString error = startOn(program.path());

    EXPECT_EQ(overTcp.passwords(), QStringList()) << "the password went to the pretended server";
    EXPECT_EQ(onSocket.passwords(), QStringList()) << "the password went to the pretended server";
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    EXPECT_TRUE(error.contains(linkFile)) << "the message names the link file: " << error.toStdString();
    if (c.refusedBeforeConnecting) {
        EXPECT_EQ(overTcp.connections() + onSocket.connections(), 0) << "the link was used before it was checked";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkSafety,
    ::testing::Values(
        LinkCase{"NetworkWithoutProof", "host=127.0.0.1 port={port} dbname=kampelo user=alice", true,
                 "over the network"},
        LinkCase{"NetworkWithoutProofAsUri", "postgresql://alice@127.0.0.1:{port}/kampelo", true, "over the network"},
        LinkCase{"NetworkAsOneOfSeveralHosts",
                 "host={socket},127.0.0.1 port={socketPort},{port} dbname=kampelo user=alice", true,
                 "over the network"},
        LinkCase{"EncryptionPreferredIsNoProof", "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=require",
                 true, "over the network"},
        LinkCase{"AddressApartFromTheName",
                 "host=db.example hostaddr=127.0.0.1 port={port} dbname=kampelo user=alice channel_binding=require",
                 true, "hostaddr"},
        LinkCase{"PasswordFile", "host={socket} port={socketPort} dbname=kampelo user=alice passfile={home}/.pgpass",
                 true, "passfile"},
        LinkCase{"ServerOptions",
                 "host={socket} port={socketPort} dbname=kampelo user=alice options='-c synchronous_commit=off'", true,
                 "options"},
        LinkCase{"NulCuttingTheLinkShort",
                 "host={socket} port={socketPort} dbname=kampelo user=alice{nul} requirepeer=nobody", true,
                 "NUL character"},
        LinkCase{"LongerThanALinkNeeds", "host=127.0.0.1 port={port} channel_binding=require dbname={long}", true,
                 "longer than the 4096 bytes"},
        LinkCase{"SocketOfAnotherUser", "host={socket} port={socketPort} dbname=kampelo user=alice", false,
                 "did not let the user alice sign in"},
        LinkCase{"ChannelBindingRefusesAClearTextRequest",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice channel_binding=require", false,
                 "did not let the user alice sign in"},
        LinkCase{"VerifiedTlsRefusesAServerWithout",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full", false,
                 "did not let the user alice sign in"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

struct ShapeCase {
    const char* name;
    const char* sql; // makes the link table, or what stands in its place
    const char* message;
};

void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkFileShape : public ::testing::TestWithParam<ShapeCase> { };

// A link file is read with a limit: what it holds or computes can neither
// take much memory or time nor hang the start.
TEST_P(LinkFileShape, IsReadWithALimitAndRefusedWithOneClearError)
{
    const ShapeCase& c = GetParam();
    QTemporaryDir program;
    const QString linkFile = program.path() + QStringLiteral("/Kampelorivandra.mdb");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(linkFile.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    {
        const SqliteDb file(raw);
        ASSERT_EQ(sqlite3_exec(file.get(), c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(file.get());
    }
    const QString error = startOn(program.path());
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    EXPECT_TRUE(error.contains(linkFile)) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFileShape,
    ::testing::Values(
        ShapeCase{"GeneratedValueOfManyMegabytes",
                  "CREATE TABLE Kampelorivandra_link (x INTEGER, ConnectionString TEXT GENERATED ALWAYS AS "
                  "('host=/nowhere dbname=' || hex(zeroblob(10000000))));"
                  "INSERT INTO Kampelorivandra_link (x) VALUES (1);",
                  "longer than the 4096 bytes"},
        ShapeCase{"StoredValueOfAMegabyte",
                  "CREATE TABLE Kampelorivandra_link (ConnectionString TEXT);"
                  "INSERT INTO Kampelorivandra_link VALUES ('host=/nowhere dbname=' || zeroblob(1000000));",
                  "longer than the 4096 bytes"},
        ShapeCase{"ManyRows",
                  "CREATE TABLE Kampelorivandra_link (ConnectionString TEXT);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                  "INSERT INTO Kampelorivandra_link SELECT 'host=/nowhere' FROM n;",
                  "but holds several"},
        ShapeCase{"ViewThatNeverEnds",
                  "CREATE VIEW Kampelorivandra_link AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                  "FROM n) SELECT count(*) AS ConnectionString FROM n;",
                  "as a view, not as a table"}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// Folders and links in a temporary folder, relative paths throughout.
class Tree {
public:
    QString path(const QString& relative) const { return root_.path() + u'/' + relative; }
    void folder(const QString& relative, mode_t mode) const
    {
        QDir().mkpath(path(relative));
        ::chmod(path(relative).toUtf8().constData(), mode);
    }
    void symlink(const QString& target, const QString& relative) const
    {
        if (::symlink(target.toUtf8().constData(), path(relative).toUtf8().constData()) != 0)
            throw std::runtime_error("cannot make a symbolic link");
    }

private:
    QTemporaryDir root_;
};

struct PermissionCase {
    const char* name;
    // Makes the folder "program" (the pretended executable's) with the link
    // file in it or a symbolic link to it, writing the link file through link.
    std::function<void(const Tree&, const std::function<void(const QString&)>& link)> make;
    const char* unsafe; // what the message names as changeable by others; empty when the link is used
    bool onlyAsRoot = false;
};

void PrintTo(const PermissionCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkFilePermissions : public ::testing::TestWithParam<PermissionCase> { };

TEST_P(LinkFilePermissions, ALinkOthersMayChangeIsNotUsed)
{
    const PermissionCase& c = GetParam();
    if (c.onlyAsRoot && geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const GenerousHome home;
    PasswordListener server;
    const QString link
        = QStringLiteral("host=127.0.0.1 port=%1 dbname=kampelo user=alice channel_binding=require").arg(server.port());
    Tree tree;
    c.make(tree, [&](const QString& relative) {
        TestServer::writeLinkFile(tree.path(relative), {link});
        ::chmod(tree.path(relative).toUtf8().constData(), 0644);
    });

    const QString error = startOn(tree.path(QStringLiteral("program")));

    if (*c.unsafe == '\0') {
        EXPECT_EQ(server.connections(), 1) << error.toStdString();
        return;
    }
    EXPECT_EQ(server.connections(), 0) << "a link that others may change was used";
    EXPECT_TRUE(error.contains(QStringLiteral("was not used"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("\"%1\"").arg(tree.path(QString::fromUtf8(c.unsafe)))))
        << error.toStdString();
}

const QString kLink = QStringLiteral("program/Kampelorivandra.mdb");

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkFilePermissions,
    ::testing::Values(
        PermissionCase{"OnlyTheUserMayChangeIt",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 0755);
                           link(kLink);
                       },
                       ""},
        PermissionCase{"ThroughSymbolicLinksInSafeFolders",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 0755);
                           t.folder(QStringLiteral("etc/kampelorivandra"), 0755);
                           link(QStringLiteral("etc/kampelorivandra/Kampelorivandra.mdb"));
                           t.symlink(QStringLiteral("../etc/./kampelorivandra/../kampelorivandra/Kampelorivandra.mdb"),
                                     kLink);
                       },
                       ""},
        PermissionCase{"UnderAStickyFolderAsTheTemporaryOne",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("tmp"), 01777);
                           t.folder(QStringLiteral("tmp/mine"), 0700);
                           link(QStringLiteral("tmp/mine/Kampelorivandra.mdb"));
                           t.symlink(t.path(QStringLiteral("tmp/mine")), QStringLiteral("program"));
                       },
                       ""},
        PermissionCase{"FileWritableByItsGroup",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 0755);
                           link(kLink);
                           ::chmod(t.path(kLink).toUtf8().constData(), 0664);
                       },
                       "program/Kampelorivandra.mdb"},
        PermissionCase{"FileWritableByEveryone",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 0755);
                           link(kLink);
                           ::chmod(t.path(kLink).toUtf8().constData(), 0646);
                       },
                       "program/Kampelorivandra.mdb"},
        PermissionCase{"FolderWritableByItsGroup",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 02775);
                           link(kLink);
                       },
                       "program"},
        PermissionCase{"StickyFolderHoldingIt",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 01777);
                           link(kLink);
                       },
                       "program"},
        PermissionCase{"FolderAboveWritableByEveryone",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("shared/kampelorivandra"), 0755);
                           ::chmod(t.path(QStringLiteral("shared")).toUtf8().constData(), 0777);
                           link(QStringLiteral("shared/kampelorivandra/Kampelorivandra.mdb"));
                           t.symlink(t.path(QStringLiteral("shared/kampelorivandra")), QStringLiteral("program"));
                       },
                       "shared"},
        PermissionCase{"SymbolicLinkIntoTheGroupsDataFolder",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 0755);
                           t.folder(QStringLiteral("var/lib/kampelorivandra"), 02775);
                           link(QStringLiteral("var/lib/kampelorivandra/Kampelorivandra.mdb"));
                           t.symlink(QStringLiteral("../var/lib/kampelorivandra/Kampelorivandra.mdb"), kLink);
                       },
                       "var/lib/kampelorivandra"},
        PermissionCase{"SymbolicLinkInAFolderOthersMayWrite",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 0755);
                           t.folder(QStringLiteral("drop"), 0777);
                           t.folder(QStringLiteral("etc"), 0755);
                           link(QStringLiteral("etc/Kampelorivandra.mdb"));
                           t.symlink(t.path(QStringLiteral("drop/hop")), kLink);
                           t.symlink(t.path(QStringLiteral("etc/Kampelorivandra.mdb")), QStringLiteral("drop/hop"));
                       },
                       "drop"},
        PermissionCase{"OwnedByAnotherUser",
                       [](const Tree& t, const auto& link) {
                           t.folder(QStringLiteral("program"), 0755);
                           link(kLink);
                           const passwd* nobody = getpwnam("nobody");
                           if (nobody == nullptr
                               || ::chown(t.path(kLink).toUtf8().constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                               throw std::runtime_error("cannot give the link file to nobody");
                       },
                       "program/Kampelorivandra.mdb", true}),
    [](const ::testing::TestParamInfo<PermissionCase>& info) { return std::string(info.param.name); });

} // namespace
