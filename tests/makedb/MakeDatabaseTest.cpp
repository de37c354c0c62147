// The database tool: the two tables, demo and generated records, and an existing
// file left alone.

#include "data/sqlite/SqliteHandles.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

int runTool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral(KAMPELO_MAKEDB), arguments);
    if (!p.waitForFinished(120000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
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
    EXPECT_EQ(runTool({}), 2);
    EXPECT_EQ(runTool({QStringLiteral("--bogus"), dir.filePath(QStringLiteral("x.mdb"))}), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.mdb"))));
}

} // namespace
