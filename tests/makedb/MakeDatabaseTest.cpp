// The database tool: the two tables, demo and generated records, an existing
// file left alone, the modes of a new file, and the link file.

#include "data/engine/UserName.h"
#include "data/sqlite/SqliteHandles.h"
#include "tests/makedb/ToolRun.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

using ToolTests::run;
using ToolTests::ToolRun;

int runTool(const QStringList& arguments)
{
    return run(arguments).exitCode;
}

// One text cell of a query on the file, or "<error>".
QString scalar(const QString& file, const char* sql)
{
    sqlite3* rawDb = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &rawDb, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDb db(rawDb);
    if (rc != SQLITE_OK)
        return QStringLiteral("<error>");
    sqlite3_stmt* rawStatement = nullptr;
    const int prepared = sqlite3_prepare_v2(db.get(), sql, -1, &rawStatement, nullptr);
    const SqliteStatement s(rawStatement);
    if (prepared != SQLITE_OK || sqlite3_step(s.get()) != SQLITE_ROW)
        return QStringLiteral("<error>");
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
}

struct ToolCase {
    const char* name;
    QStringList options;
    const char* records;
};

void PrintTo(const ToolCase& c, std::ostream* os)
{
    *os << c.name;
}

class MakeDatabase : public ::testing::TestWithParam<ToolCase> { };

TEST_P(MakeDatabase, CreatesBothTablesWithTheirRecords)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Kampelorivandra.mdb"));
    ASSERT_EQ(runTool(GetParam().options + QStringList{file}), 0);
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Kampelorivandra_tab1"), QString::fromLatin1(GetParam().records));
    EXPECT_EQ(scalar(file, "SELECT COUNT(*) FROM Kampelorivandra_tab1_1"), QStringLiteral("0"));
    EXPECT_EQ(scalar(file, "SELECT group_concat(name, ',') FROM pragma_table_info('Kampelorivandra_tab1')"),
              QStringLiteral("Id,Steekweoorden,Aantek,Stamp"));
    EXPECT_EQ(scalar(file, "SELECT group_concat(name, ',') FROM pragma_table_info('Kampelorivandra_tab1_1')"),
              QStringLiteral("Id,Steekweoorden,Aantek,Stamp"));
    EXPECT_EQ(scalar(file,
                     "SELECT COUNT(*) FROM Kampelorivandra_tab1 WHERE length(Stamp) <> 15 "
                     "OR Stamp NOT GLOB '[0-9][0-9][0-9][0-9][0-1][0-9][0-3][0-9]_[0-2][0-9][0-5][0-9][0-5][0-9]'"),
              QStringLiteral("0"));
    EXPECT_EQ(scalar(file,
                     "SELECT COUNT(*) FROM Kampelorivandra_tab1 WHERE Aantek LIKE '%' || char(10) || '%' "
                     "AND Aantek NOT LIKE '%' || char(13, 10) || '%'"),
              QStringLiteral("0"))
        << "notes break their lines with CR LF";
    // Every record has its first version, by the user who made the file, and
    // the log's triggers are there.
    const QByteArray firstVersions
        = "SELECT COUNT(*) FROM Kampelorivandra_hist AS h JOIN Kampelorivandra_tab1 AS t ON t.Id = h.Id "
          "WHERE h.Version = 1 AND h.Kind = 'inserted' AND h.Steekweoorden IS t.Steekweoorden "
          "AND h.Aantek IS t.Aantek AND h.Stamp IS t.Stamp AND h.ChangedBy = '"
        + processUserName().toUtf8() + "'";
    EXPECT_EQ(scalar(file, firstVersions.constData()), QString::fromLatin1(GetParam().records));
    EXPECT_EQ(
        scalar(file, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = 'Kampelorivandra_tab1'"),
        QStringLiteral("4"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MakeDatabase,
    ::testing::Values(ToolCase{"Empty", {}, "0"}, ToolCase{"Demo", {QStringLiteral("--demo")}, "37"},
                      ToolCase{"Generated", {QStringLiteral("--records"), QStringLiteral("2500")}, "2500"}),
    [](const ::testing::TestParamInfo<ToolCase>& i) { return std::string(i.param.name); });

TEST(MakeDatabaseRefusal, AnExistingFileIsLeftAsItIs)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Kampelorivandra.mdb"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precious");
    f.close();
    EXPECT_EQ(runTool({QStringLiteral("--demo"), file}), 1);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
}

TEST(MakeDatabaseRefusal, UsageErrorsCreateNothing)
{
    QTemporaryDir dir;
    const ToolRun nothing = run({});
    EXPECT_EQ(nothing.exitCode, 2);
    EXPECT_TRUE(nothing.err.startsWith(QStringLiteral("kampelo-makedb: a new file or server database is needed\n\n"
                                                      "usage: kampelo-makedb")))
        << nothing.err.toStdString();
    const QString file = dir.filePath(QStringLiteral("x.mdb"));
    EXPECT_EQ(runTool({QStringLiteral("--records"), QStringLiteral("many"), file}), 2);
    const ToolRun unknown = run({QStringLiteral("--bogus"), file});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_EQ(unknown.err, QStringLiteral("kampelo-makedb: unknown option --bogus\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST(MakeDatabaseRefusal, AFolderThatIsNotThereIsNamed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("missing"));
    const ToolRun r = run({folder + QStringLiteral("/x.mdb")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, QStringLiteral("kampelo-makedb: %1: cannot write there: No such file or directory\n").arg(folder));
}

// A new database goes where a link to nothing points, as the program finds it
// through the link (an installation's database link before the database is made).
TEST(MakeDatabase, ALinkToNothingGetsTheDatabaseWhereItPoints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("lib")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("var")));
    const QString link = dir.filePath(QStringLiteral("lib/Kampelorivandra.mdb"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../var/Kampelorivandra.mdb"), link));
    ASSERT_EQ(runTool({QStringLiteral("--demo"), link}), 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(
        scalar(dir.filePath(QStringLiteral("var/Kampelorivandra.mdb")), "SELECT COUNT(*) FROM Kampelorivandra_tab1"),
        QStringLiteral("37"));
    // Once it is there, the link leads to a file that exists.
    EXPECT_EQ(runTool({link}), 1);
}

// The modes of a new database file, made or copied: those of any new file of
// the user, and in a folder that passes its group on to new files and that the
// group may write, writable by the group.
struct ModeCase {
    const char* name;
    mode_t folder;
    mode_t umask;
    mode_t file;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class NewFileModes : public ::testing::TestWithParam<ModeCase> {
protected:
    void SetUp() override { saved_ = ::umask(GetParam().umask); }
    void TearDown() override { ::umask(saved_); }

private:
    mode_t saved_ = 0;
};

mode_t modeOf(const QString& path)
{
    struct stat st { };
    if (::stat(path.toUtf8().constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

TEST_P(NewFileModes, FollowTheFolderAndTheUmask)
{
    const ModeCase& c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("shared")));
    ASSERT_EQ(::chmod(folder.toUtf8().constData(), c.folder), 0);
    const QString made = folder + QStringLiteral("/made.mdb");
    const QString copied = folder + QStringLiteral("/copied.mdb");
    ASSERT_EQ(runTool({QStringLiteral("--demo"), made}), 0);
    ASSERT_EQ(runTool({QStringLiteral("--copy"), made, copied}), 0);
    EXPECT_EQ(modeOf(made), c.file) << std::oct << modeOf(made);
    EXPECT_EQ(modeOf(copied), c.file) << std::oct << modeOf(copied);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewFileModes,
                         ::testing::Values(ModeCase{"PlainFolder", 0755, 022, 0644},
                                           ModeCase{"GroupFolderWithoutSetGid", 0775, 022, 0644},
                                           ModeCase{"SetGidFolderTheGroupMayWrite", 02775, 022, 0664},
                                           ModeCase{"SetGidFolderClosedToOthers", 02770, 077, 0660},
                                           ModeCase{"SetGidFolderTheGroupMayOnlyRead", 02755, 022, 0644},
                                           ModeCase{"UmaskOpenToTheGroup", 0700, 002, 0664}),
                         [](const ::testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

TEST(MakeLink, WritesTheConnectionAndSaysWhatItWrote)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("Kampelorivandra.link"));
    const QString connection = QStringLiteral("host=db.example dbname=kampelo sslmode=verify-full");
    const ToolRun r = run({QStringLiteral("--link"), connection, link});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringLiteral("Wrote the link file %1 to the server database \"%2\".\n"
                             "Put it in place of the database file Kampelorivandra.mdb that the program opens (beside "
                             "the program, or where the link there leads), where nobody but root or its user may "
                             "change it: the program then works on that server database.\n"
                             "Beside it, as root.crt, put the office's root certificate that signed the server's "
                             "certificate: the program checks the server against it before it sends anything.\n")
                  .arg(link, connection));
    EXPECT_EQ(scalar(link, "SELECT group_concat(ConnectionString, '|') FROM Kampelorivandra_link"), connection);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Kampelorivandra.link")});
}

} // namespace
