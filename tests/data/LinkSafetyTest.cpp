// A link file cannot make the program send a user's stored password, or
// anything from which it could be worked out, anywhere but the server the user
// trusts: a link that others than root and the user may change is not used; a
// link may not point the password's lookup at one server and the connection at
// another, name a password file, a service, certificates or the server's user,
// or set server options; a server on a socket must run as the server's own
// user; a server over the network must prove itself with a certificate that
// the office's root certificate beside the link signed. Each case starts the
// data module against pretended servers (over TLS with a certificate of their
// own, or without, asking for the password in clear text, as MD5 or by SCRAM
// with one iteration), with a password file that would give it to anyone.

#include "data/KampelorivandraDatU1.h"
#include "data/ServerLink.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/sqlite/SqliteEngine.h"
#include "data/sqlite/SqliteHandles.h"
#include "tests/support/PasswordListener.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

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

// How the root certificate beside the link file is.
enum class Root {
    Office, // there, an office's own that did not sign the pretended server's certificate
    Missing,
    WritableByTheGroup,
};

// Writes the office's root certificate into folder, beside the link file, as root says.
void placeRootCertificate(const QString& folder, Root root)
{
    if (root == Root::Missing)
        return;
    QFile file(folder + QStringLiteral("/root.crt"));
    if (!file.open(QIODevice::WriteOnly) || file.write(PasswordListener::otherRootCertificatePem()) < 0)
        throw std::runtime_error("cannot write the root certificate");
    file.close();
    ::chmod(file.fileName().toUtf8().constData(), root == Root::WritableByTheGroup ? 0664 : 0644);
}

QString currentUser()
{
    const passwd* me = getpwuid(geteuid());
    return me ? QString::fromLocal8Bit(me->pw_name) : QString();
}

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
    // {nul}: the character NUL; {long}: more letters than any link needs;
    // {me}: the user running the test (as the pretended servers run);
    // {itsOwnRoot}: a file holding the pretended server's own certificate.
    const char* link;
    bool refusedBeforeConnecting;
    const char* message; // a part of the error that the user gets
    Root root = Root::Office;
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
    PasswordListener overTcp({PasswordListener::Asks::Scram, true});
    const int socketPort = 5432;
    PasswordListener onSocket(sockets.path(), socketPort);
    const QString itsOwnRoot = home.path() + QStringLiteral("/its-own-root.crt");
    QFile own(itsOwnRoot);
    ASSERT_TRUE(own.open(QIODevice::WriteOnly) && own.write(overTcp.certificatePem()) > 0);
    own.close();
    placeRootCertificate(program.path(), c.root);
    const QString link = QString::fromUtf8(c.link)
                             .replace(QStringLiteral("{port}"), QString::number(overTcp.port()))
                             .replace(QStringLiteral("{socketPort}"), QString::number(socketPort))
                             .replace(QStringLiteral("{socket}"), sockets.path())
                             .replace(QStringLiteral("{home}"), home.path())
                             .replace(QStringLiteral("{nul}"), QString(QChar(u'\0')))
                             .replace(QStringLiteral("{long}"), QString(5000, u'k'))
                             .replace(QStringLiteral("{me}"), currentUser())
                             .replace(QStringLiteral("{itsOwnRoot}"), itsOwnRoot);
    const QString linkFile = program.path() + QStringLiteral("/Kampelorivandra.mdb");
    TestServer::writeLinkFile(linkFile, {link});

    const QString error = startOn(program.path());

    EXPECT_EQ(overTcp.secrets(), QStringList()) << "the password or a proof of it went to the pretended server";
    EXPECT_EQ(onSocket.secrets(), QStringList()) << "the password or a proof of it went to the pretended server";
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
        LinkCase{"ServerUserNamedByTheLink",
                 "host={socket} port={socketPort} dbname=kampelo user=alice requirepeer={me}", true, "requirepeer"},
        LinkCase{"ChannelBindingAlone", "host=127.0.0.1 port={port} dbname=kampelo user=alice channel_binding=require",
                 true, "channel_binding=require without sslmode=verify-full"},
        LinkCase{"ChannelBindingAloneSaysWhatToAdd",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice channel_binding=require", true,
                 "Add sslmode=verify-full to the link, and install the office's root certificate as"},
        LinkCase{"EncryptionVerifiedOnlyAgainstItsAuthority",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-ca", true, "over the network"},
        LinkCase{"RootCertificateNamedByTheLink",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full sslrootcert={itsOwnRoot}",
                 true, "sslrootcert"},
        LinkCase{"ClientCertificateNamedByTheLink",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full sslcert={itsOwnRoot}", true,
                 "sslcert"},
        LinkCase{"ClientKeyNamedByTheLink",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full sslkey={home}/key", true,
                 "sslkey"},
        LinkCase{"RevocationListNamedByTheLink",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full sslcrl={home}/crl", true,
                 "sslcrl"},
        LinkCase{"ServiceNamedByTheLink", "service=kampelo dbname=kampelo user=alice", true,
                 "names a connection service"},
        LinkCase{"WithoutTheRootCertificate",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full", true, "is not there",
                 Root::Missing},
        LinkCase{"RootCertificateOthersMayChange",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full", true,
                 "can be written by the group", Root::WritableByTheGroup},
        LinkCase{"VerifiedTlsRefusesAServerWithACertificateOfItsOwn",
                 "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full", false,
                 "did not prove that it is that server"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// Every form of link that the program accepts, against every way a pretended
// server at the link's name may ask: nothing from which the password could be
// worked out arrives, and the message says in plain words why the program did
// not sign in.
struct AcceptedLink {
    const char* name;
    const char* link; // as LinkCase's
    bool overNetwork;
};

struct Impostor {
    const char* name;
    PasswordListener::Behaviour behaviour;
    const char* message; // a part of the error over the network
};

class Impersonation : public ::testing::TestWithParam<std::tuple<AcceptedLink, Impostor>> { };

TEST_P(Impersonation, NothingThatGivesThePasswordAwayReachesAPretendedServer)
{
    const auto& [form, impostor] = GetParam();
    const GenerousHome home;
    QTemporaryDir program;
    QTemporaryDir sockets;
    PasswordListener overTcp(impostor.behaviour);
    const int socketPort = 5432;
    PasswordListener::Behaviour onSocketBehaviour = impostor.behaviour;
    onSocketBehaviour.tls = false; // no client asks for TLS on a socket
    PasswordListener onSocket(sockets.path(), socketPort, onSocketBehaviour);
    placeRootCertificate(program.path(), Root::Office);
    const QString link = QString::fromUtf8(form.link)
                             .replace(QStringLiteral("{port}"), QString::number(overTcp.port()))
                             .replace(QStringLiteral("{socketPort}"), QString::number(socketPort))
                             .replace(QStringLiteral("{socket}"), sockets.path());
    const QString linkFile = program.path() + QStringLiteral("/Kampelorivandra.mdb");
    TestServer::writeLinkFile(linkFile, {link});

    const QString error = startOn(program.path());

    EXPECT_EQ(overTcp.secrets(), QStringList());
    EXPECT_EQ(onSocket.secrets(), QStringList());
    EXPECT_TRUE(error.contains(linkFile)) << error.toStdString();
    if (form.overNetwork) {
        EXPECT_EQ(overTcp.connections(), 1) << "the link was not tried: " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(impostor.message))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("\"Setting up a server: the administrator's guide\" in the README")))
            << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("give this user a role"))) << error.toStdString();
    } else {
        // The client sees who runs the server before the server has accepted
        // the connection, so the listener may not have counted it.
        EXPECT_TRUE(error.contains(QStringLiteral("did not let the user alice sign in"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("requirepeer specifies \"postgres\""))) << error.toStdString();
    }
}

using Asks = PasswordListener::Asks;

INSTANTIATE_TEST_SUITE_P(
    Cases, Impersonation,
    ::testing::Combine(
        ::testing::Values(
            AcceptedLink{"VerifiedByName", "host=localhost port={port} dbname=kampelo user=alice sslmode=verify-full",
                         true},
            AcceptedLink{"VerifiedByAddress",
                         "host=127.0.0.1 port={port} dbname=kampelo user=alice sslmode=verify-full", true},
            AcceptedLink{"VerifiedAndBound",
                         "host=localhost port={port} dbname=kampelo user=alice sslmode=verify-full "
                         "channel_binding=require",
                         true},
            AcceptedLink{"VerifiedAsUri", "postgresql://alice@localhost:{port}/kampelo?sslmode=verify-full", true},
            AcceptedLink{"VerifiedAfterASocket",
                         "host=/nonexistent,localhost port=5432,{port} dbname=kampelo user=alice sslmode=verify-full",
                         true},
            AcceptedLink{"Socket", "host={socket} port={socketPort} dbname=kampelo user=alice", false},
            AcceptedLink{"SocketAsUri", "postgresql://alice@%2F/kampelo?host={socket}&port={socketPort}", false}),
        ::testing::Values(
            Impostor{"TlsOfItsOwnAskingByScram", {Asks::Scram, true}, "its certificate is not signed"},
            Impostor{"TlsOfItsOwnAskingInClearText", {Asks::ClearText, true}, "its certificate is not signed"},
            Impostor{"TlsOfItsOwnAskingForMd5", {Asks::Md5, true}, "its certificate is not signed"},
            Impostor{"NoTlsAskingByScram", {Asks::Scram, false}, "it offers no encrypted connection"},
            Impostor{"NoTlsAskingInClearText", {Asks::ClearText, false}, "it offers no encrypted connection"},
            Impostor{"NoTlsAskingForMd5", {Asks::Md5, false}, "it offers no encrypted connection"})),
    [](const ::testing::TestParamInfo<std::tuple<AcceptedLink, Impostor>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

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
        = QStringLiteral("host=127.0.0.1 port=%1 dbname=kampelo user=alice sslmode=verify-full").arg(server.port());
    Tree tree;
    c.make(tree, [&](const QString& relative) {
        TestServer::writeLinkFile(tree.path(relative), {link});
        ::chmod(tree.path(relative).toUtf8().constData(), 0644);
        placeRootCertificate(QFileInfo(tree.path(relative)).path(), Root::Office);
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

// The link's own checks, without a server: each unfit link is raised with its
// kind and what its sentence names, in the engine's words only (the user's
// sentence is UserMessages'), before anything is sent.
struct UnfitLink {
    const char* name;
    const char* link;
    EngineError::Kind kind;
    QStringList names;
};

void PrintTo(const UnfitLink& c, std::ostream* out)
{
    *out << c.name;
}

class UnfitLinks : public ::testing::TestWithParam<UnfitLink> { };

TEST_P(UnfitLinks, AreRaisedWithTheirKindAndWhatTheSentenceNames)
{
    const UnfitLink& c = GetParam();
    const QString link = QString::fromUtf8(c.link).replace(QStringLiteral("{nul}"), QString(QChar(u'\0')));
    try {
        PostgresConnectionString::fromLink(link, QStringLiteral("Kampelorivandra.mdb"));
        ADD_FAILURE() << "the link was taken";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), c.kind) << e.what();
        EXPECT_TRUE(e.toBeWorded()) << "the engine words no sentence of its own: " << e.what();
        EXPECT_EQ(e.names(), c.names);
        EXPECT_FALSE(e.message().contains(QStringLiteral("Kampelorivandra.mdb"))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnfitLinks,
    ::testing::Values(UnfitLink{"Nul",
                                "host=/run/postgresql dbname=kampelo{nul} requirepeer=nobody",
                                EngineError::Kind::LinkHasNul,
                                {}},
                      UnfitLink{"NoConnectionString", "host='unterminated", EngineError::Kind::LinkInvalid, {}},
                      UnfitLink{"Password",
                                "host=/run/postgresql dbname=kampelo password=secret",
                                EngineError::Kind::LinkRefused,
                                {QStringLiteral("password")}},
                      UnfitLink{"PasswordInUri",
                                "postgresql://kampelo:secret@db.example/kampelo?sslmode=verify-full",
                                EngineError::Kind::LinkRefused,
                                {QStringLiteral("password")}},
                      UnfitLink{"RootCertificate",
                                "host=db.example dbname=kampelo sslmode=verify-full sslrootcert=/tmp/own.crt",
                                EngineError::Kind::LinkRefused,
                                {QStringLiteral("sslrootcert")}},
                      UnfitLink{"ServerUser",
                                "host=/run/postgresql dbname=kampelo requirepeer=mallory",
                                EngineError::Kind::LinkRefused,
                                {QStringLiteral("requirepeer")}},
                      UnfitLink{"NetworkWithoutProof",
                                "host=db.example dbname=kampelo sslmode=require",
                                EngineError::Kind::LinkUnproven,
                                {QStringLiteral("db.example")}},
                      UnfitLink{"NetworkAsSecondHost",
                                "host=/run/postgresql,db.example dbname=kampelo",
                                EngineError::Kind::LinkUnproven,
                                {QStringLiteral("db.example")}},
                      UnfitLink{"ChannelBindingAlone",
                                "host=db.example dbname=kampelo channel_binding=require",
                                EngineError::Kind::LinkUnproven,
                                {QStringLiteral("db.example"), QStringLiteral("channel_binding")}}),
    [](const ::testing::TestParamInfo<UnfitLink>& info) { return std::string(info.param.name); });

// Every keyword that a link may not set is refused with its name, and the
// user reads why that one is refused, not a sentence for any keyword.
TEST(UnfitLinks, EachKeywordALinkMayNotSetIsNamedWithASentenceOfItsOwn)
{
    const QString file = QStringLiteral("Kampelorivandra.mdb");
    const QString anyKeyword
        = UserMessages::of(EngineError::fromEngine(EngineError::Kind::LinkRefused, {}, {QStringLiteral("x")}), file,
                           true)
              .replace(QStringLiteral(" x,"), QStringLiteral(" %1,"));
    QStringList sentences;
    for (const char* keyword : PostgresConnectionString::kRefusedKeywords) {
        const QString name = QString::fromUtf8(keyword);
        try {
            PostgresConnectionString::fromLink(
                QStringLiteral("host=db.example dbname=kampelo sslmode=verify-full %1=value").arg(name), file);
            ADD_FAILURE() << keyword << " was taken";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), EngineError::Kind::LinkRefused) << keyword;
            EXPECT_EQ(e.subject(), name);
            const QString sentence = UserMessages::of(e, file, true);
            EXPECT_NE(sentence, QString(anyKeyword).arg(name)) << keyword << " has no sentence of its own";
            EXPECT_FALSE(sentences.contains(sentence)) << keyword << ": " << sentence.toStdString();
            sentences << sentence;
        }
    }
}

// What a link file's link table holds, raised with its kind: the count of
// its rows named, an empty one, a link table that is a view.
TEST(UnfitLinkFiles, AreRaisedWithTheirKindAndWhatTheSentenceNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto raised = [&](const QString& name, const QStringList& rows) -> std::optional<EngineError> {
        const QString path = dir.filePath(name);
        TestServer::writeLinkFile(path, rows);
        SqliteEngine file(path);
        try {
            ServerLink::connectionStringIn(file);
        } catch (const EngineError& e) {
            return e;
        }
        return std::nullopt;
    };
    const std::optional<EngineError> none = raised(QStringLiteral("none.mdb"), {});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind(), EngineError::Kind::LinkRows);
    EXPECT_EQ(none->subject(), QStringLiteral("none"));
    const std::optional<EngineError> several
        = raised(QStringLiteral("several.mdb"), {QStringLiteral("dbname=a"), QStringLiteral("dbname=b")});
    ASSERT_TRUE(several);
    EXPECT_EQ(several->kind(), EngineError::Kind::LinkRows);
    EXPECT_EQ(several->subject(), QStringLiteral("several"));
    const std::optional<EngineError> empty = raised(QStringLiteral("empty.mdb"), {QStringLiteral("  ")});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kind(), EngineError::Kind::LinkEmpty);
    for (const auto& e : {*none, *several, *empty})
        EXPECT_TRUE(e.toBeWorded()) << e.what();
}

} // namespace
