// The database file is what it seems: a name that leads to no file (a folder,
// a named pipe, a device, a socket), links in a circle and a file this user may
// not read are refused at once with a plain message; a folder whose name holds
// a ';' is used whole; a full disk is said in plain words; and another file
// renamed over the open one is noticed and opened in its place.

#include "data/Connection.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "data/engine/FileKind.h"
#include "data/engine/PreparedStatement.h"
#include "data/sqlite/SqliteHandles.h"
#include "statements/FullTable.h"
#include "tests/support/FileModesBind.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Kind = EngineError::Kind;

// The keywords of the records in the file at path, read afresh in Id order.
QStringList keywordsAt(const QString& path)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDb file(raw);
    if (rc != SQLITE_OK)
        return {QStringLiteral("<cannot open>")};
    SqliteStatement statement;
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(file.get(), "SELECT Steekweoorden FROM Kampelorivandra_tab1 ORDER BY Id", -1, &prepared,
                           nullptr)
        != SQLITE_OK)
        return {QStringLiteral("<cannot read>")};
    statement.reset(prepared);
    QStringList out;
    while (sqlite3_step(statement.get()) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
    return out;
}

// Opens the data module on db's folder; the error it raises.
std::optional<EngineError> openError(const TempDatabase& db, TKampelorivandraDatF1& module)
{
    try {
        module.DataModuleCreate();
    } catch (const EngineError& e) {
        return e;
    }
    return std::nullopt;
}

// A socket bound at path, removed with it.
class BoundSocket {
public:
    explicit BoundSocket(const QString& path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd_ < 0 || size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::copy(name.begin(), name.end(), address.sun_path);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket()
    {
        if (fd_ >= 0 && ::close(fd_) != 0)
            ADD_FAILURE() << "could not close the socket";
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

struct NotAFileCase {
    const char* name;
    const char* what; // as the message names it
    // Puts it at path, in folder; false when it could not.
    std::function<bool(const QString& path, const QString& folder)> make;
};

void PrintTo(const NotAFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotAFile : public ::testing::TestWithParam<NotAFileCase> { };

// Each is refused at once, before the engine opens anything: a named pipe
// would make it wait for ever for someone to write into it.
TEST_P(NotAFile, IsRefusedAtOnceNamingIt)
{
    TempDatabase db(TempDatabase::Kind::File, false);
    std::unique_ptr<BoundSocket> socket;
    if (std::string(GetParam().name) == "socket") {
        socket = std::make_unique<BoundSocket>(db.filePath());
        ASSERT_TRUE(socket->bound());
    } else {
        ASSERT_TRUE(GetParam().make(db.filePath(), db.folder()));
    }
    TKampelorivandraDatF1 module(db.exePath());
    const std::optional<EngineError> error = openError(db, module);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::NotAFile) << error->what();
    EXPECT_EQ(error->message(),
              QStringLiteral("\"%1\" is %2, not a database file, so the program did not open it. "
                             "Put the database file under this name (kampelo-makedb makes one), "
                             "or a link file that names the database server, and start the "
                             "program again.")
                  .arg(db.filePath(), QString::fromLatin1(GetParam().what)));
    EXPECT_FALSE(module.Con1->connected());
    // Whatever it is, it is of no database kind, told without waiting.
    const FileKind kind = FileKind::of(QFile::encodeName(db.filePath()).toStdString());
    EXPECT_NE(kind.kind(), FileKind::Kind::Sqlite);
    EXPECT_FALSE(kind.isJet());
}

INSTANTIATE_TEST_SUITE_P(
    Names, NotAFile,
    ::testing::Values(NotAFileCase{"folder", "a folder",
                                   [](const QString& path, const QString&) { return QDir().mkdir(path); }},
                      NotAFileCase{"named_pipe", "a named pipe (FIFO)",
                                   [](const QString& path, const QString&) {
                                       return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
                                   }},
                      NotAFileCase{"device", "a device",
                                   [](const QString& path, const QString&) {
                                       return QFile::link(QStringLiteral("/dev/null"), path);
                                   }},
                      NotAFileCase{"socket", "a socket", [](const QString&, const QString&) { return true; }},
                      NotAFileCase{"link_to_a_folder", "a folder",
                                   [](const QString& path, const QString& folder) {
                                       return QDir(folder).mkdir(QStringLiteral("records"))
                                           && QFile::link(folder + QStringLiteral("/records"), path);
                                   }},
                      NotAFileCase{"link_to_a_named_pipe", "a named pipe (FIFO)",
                                   [](const QString& path, const QString& folder) {
                                       const QString pipe = folder + QStringLiteral("/pipe");
                                       return ::mkfifo(QFile::encodeName(pipe).constData(), 0644) == 0
                                           && QFile::link(pipe, path);
                                   }}),
    [](const ::testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.name); });

TEST(DatabaseFile, LinksInACircleAreSaidToBeOne)
{
    TempDatabase db(TempDatabase::Kind::File, false);
    const QString other = db.folder() + QStringLiteral("/other.mdb");
    ASSERT_TRUE(QFile::link(other, db.filePath()));
    ASSERT_TRUE(QFile::link(db.filePath(), other));
    TKampelorivandraDatF1 module(db.exePath());
    const std::optional<EngineError> error = openError(db, module);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::LinkLoop) << error->what();
    EXPECT_TRUE(error->message().startsWith(
        QStringLiteral("\"%1\" is a symbolic link that leads round in a circle of links").arg(db.filePath())))
        << error->what();
    EXPECT_FALSE(error->message().contains(QStringLiteral("unable to open database file"))) << error->what();
}

// What this user may not read, the database file, the link file to a server
// or a folder on the way, is said to be closed to them, and what the
// administrator does about it.
enum class Closed { DatabaseFile, LinkFile, Folder };

class NotReadable : public ::testing::TestWithParam<Closed> { };

TEST_P(NotReadable, IsSaidToBeClosedToTheUser)
{
    TempDatabase db(TempDatabase::Kind::File, GetParam() != Closed::LinkFile);
    if (GetParam() == Closed::LinkFile)
        TestServer::writeLinkFile(db.filePath(), {QStringLiteral("host=db.example dbname=kampelo")});
    const QString closed = GetParam() == Closed::Folder ? db.folder() : db.filePath();
    const QFileDevice::Permissions before = QFile::permissions(closed);
    ASSERT_TRUE(QFile::setPermissions(closed,
                                      GetParam() == Closed::Folder ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                   : QFileDevice::WriteOwner));
    std::optional<EngineError> error;
    bool bound = true;
    {
        const FileModesBind bind;
        bound = !QFile(db.filePath()).open(QIODevice::ReadOnly);
        TKampelorivandraDatF1 module(db.exePath());
        error = openError(db, module);
        EXPECT_FALSE(module.Con1->connected());
    }
    ASSERT_TRUE(QFile::setPermissions(closed, before));
    if (!bound)
        GTEST_SKIP() << "file modes do not bind this process";
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::NotReadable) << error->what();
    EXPECT_TRUE(error->message().startsWith(
        QStringLiteral("You may not read \"%1\" (the file, or a folder on the way to it, is closed to you), so the "
                       "program did not open the database.")
            .arg(db.filePath())))
        << error->what();
    EXPECT_TRUE(error->message().contains(QStringLiteral("sudo chmod 644 \"%1\"").arg(db.filePath()))) << error->what();
}

INSTANTIATE_TEST_SUITE_P(Cases, NotReadable, ::testing::Values(Closed::DatabaseFile, Closed::LinkFile, Closed::Folder),
                         [](const ::testing::TestParamInfo<Closed>& info) {
                             switch (info.param) {
                             case Closed::DatabaseFile:
                                 return std::string("database_file");
                             case Closed::LinkFile:
                                 return std::string("link_file");
                             case Closed::Folder:
                                 return std::string("folder_on_the_way");
                             }
                             return std::string();
                         });

// The folder is used whole, whatever its name holds; the connection string
// reads back the path it was given.
class FolderName : public ::testing::TestWithParam<const char*> { };

TEST_P(FolderName, IsUsedWhole)
{
    const QString folderName = QString::fromUtf8(GetParam());
    const QString exe = QStringLiteral("/srv/") + folderName + QStringLiteral("/Kampelorivandra");
    EXPECT_EQ(Connection::dataSourceOf(TKampelorivandraDatF1::connectionStringFor(exe)),
              QStringLiteral("/srv/") + folderName + QStringLiteral("/Kampelorivandra.mdb"));

    // A database in such a folder opens and shows its records.
    TempDatabase outer(TempDatabase::Kind::File, false);
    const QString folder = outer.folder() + u'/' + folderName;
    ASSERT_TRUE(QDir().mkpath(folder));
    // Where the name is cut at its ';', another database lies, which must stay unread.
    const qsizetype cut = folder.indexOf(u';');
    if (cut >= 0) {
        QFile decoy(folder.left(cut));
        ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    }
    {
        TempDatabase made(TempDatabase::Kind::File, true);
        made.insert({QStringLiteral("in the folder"), {}, {}});
        ASSERT_TRUE(QFile::copy(made.filePath(), folder + QStringLiteral("/Kampelorivandra.mdb")));
    }
    TKampelorivandraDatF1 module(folder + QStringLiteral("/Kampelorivandra"));
    module.DataModuleCreate();
    module.Qry1->reload({Statements::kFullTable});
    EXPECT_EQ(module.Qry1->fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("in the folder"));
    EXPECT_EQ(module.Con1->dataSource(), folder + QStringLiteral("/Kampelorivandra.mdb"));
}

INSTANTIATE_TEST_SUITE_P(Names, FolderName,
                         ::testing::Values("records;2024", "a;Data Source=x;b", "\"quoted\"", "\"a;b\"", "semi;",
                                           " blank ", "plain"));

// The file and its records; a second file with others, renamed over the
// first while the connection has it open, as a restore does.
class Replaced : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.insert({QStringLiteral("before"), {}, {}});
        db.connect(con);
        query.reload({Statements::kFullTable});
    }

    // Puts a database with one record of keywords in place of the open file, by a rename.
    void replaceWith(const QString& keywords)
    {
        TempDatabase other(TempDatabase::Kind::File, true);
        other.insert({keywords, {}, {}});
        const QString staged = db.folder() + QStringLiteral("/staged.mdb");
        ASSERT_TRUE(QFile::copy(other.filePath(), staged));
        ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(db.filePath()).constData()), 0);
    }

    TempDatabase db{TempDatabase::Kind::File, true};
    Connection con;
    Query query{con};
};

TEST_F(Replaced, IsNoticedAndTheFileThereNowOpened)
{
    EXPECT_FALSE(con.reopenIfReplaced());
    replaceWith(QStringLiteral("restored"));
    EXPECT_TRUE(con.reopenIfReplaced());
    EXPECT_TRUE(con.connected());
    EXPECT_FALSE(con.reopenIfReplaced()); // once opened, it is the file there
    query.reload({Statements::kFullTable});
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("restored"));
    query.executeStatement({QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('new')")});
    EXPECT_EQ(keywordsAt(db.filePath()), (QStringList{"restored", "new"}));
}

// A file removed and not put back: the open fails as for a missing file, and
// nothing is written anywhere.
TEST_F(Replaced, ARemovedFileIsNotWrittenTo)
{
    ASSERT_TRUE(QFile::remove(db.filePath()));
    EXPECT_THROW(con.reopenIfReplaced(), EngineError);
    EXPECT_FALSE(con.connected());
    EXPECT_FALSE(QFile::exists(db.filePath()));
}

// A write that the engine finds gone to a replaced file, as when the file is
// renamed over between the look and the write, says so in plain words.
TEST_F(Replaced, AWriteThatMeetsAReplacedFileSaysSo)
{
    replaceWith(QStringLiteral("restored"));
    try {
        query.executeStatement({QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'x'")});
        FAIL() << "a write into the replaced file succeeded";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), Kind::Replaced) << e.what();
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("The database file \"%1\" was replaced by another file while the program worked on it, "
                           "so nothing was written.")
                .arg(db.filePath())))
            << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Details: attempt to write a readonly database"))) << e.what();
    }
    EXPECT_EQ(keywordsAt(db.filePath()), QStringList{"restored"});
}

// A write that finds no room: the engine's words only as details.
TEST(DiskFull, IsSaidInPlainWords)
{
    TempDatabase db(TempDatabase::Kind::File, true);
    Connection con;
    db.connect(con);
    const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    // The file may grow no further than it is: as a disk without room.
    con.engine().prepare(QStringLiteral("PRAGMA max_page_count = %1").arg(pages), Engine::Access::ReadWrite)->run();
    Query query(con);
    try {
        query.executeStatement({QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES (%1)")
                                    .arg(QStringLiteral("'") + QString(20000, u'x') + QStringLiteral("'"))});
        FAIL() << "the insert found room";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), Kind::DiskFull) << e.what();
        EXPECT_EQ(e.message(),
                  QStringLiteral("The disk that holds the database \"%1\" is full, so the change was not written and "
                                 "the database is as it was. Make room on that disk (remove or move files that are "
                                 "not needed), then do it again: what you typed is still there.\n\nDetails: "
                                 "database or disk is full")
                      .arg(db.filePath()));
    }
    EXPECT_EQ(keywordsAt(db.filePath()), QStringList());
}

} // namespace
