// The engine layer against real database files: connection, statements,
// snapshots, names of result columns, and errors.

#include "data/BusyIndicator.h"
#include "data/Connection.h"
#include "data/EngineError.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/SqliteHandles.h"
#include "data/Statements.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A connection of another copy of the program to db's file; null when it cannot be opened.
SqliteDb openOther(const TempDatabase& db)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(db.filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteDb other(raw);
    return rc == SQLITE_OK ? std::move(other) : SqliteDb();
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        con.setConnectionString(TKampelorivandraDatF1::connectionStringFor(db.exePath()));
        con.setConnected(true);
    }

    // Runs lines on the query with a reload and returns the error message, or
    // an empty text on success.
    QString reloadError(const QStringList& lines)
    {
        try {
            Statements::reload(query, lines);
        } catch (const EngineError& e) {
            return e.message();
        }
        return {};
    }

    TempDatabase db;
    Connection con;
    Query query{con};
};

TEST(ConnectionString, NamesTheFileBesideTheExecutable)
{
    EXPECT_EQ(TKampelorivandraDatF1::connectionStringFor(QStringLiteral("/opt/k/bin/Kampelorivandra")),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/k/bin/"
                             "Kampelorivandra.mdb;Persist Security Info=False"));
    EXPECT_EQ(Connection::dataSourceOf(TKampelorivandraDatF1::connectionStringFor(QStringLiteral("/a b/c/prog"))),
              QStringLiteral("/a b/c/Kampelorivandra.mdb"));
    EXPECT_EQ(Connection::dataSourceOf(QStringLiteral("Provider=x")), QString());
}

TEST(ConnectionOpen, MissingFileRaisesAndCreatesNothing)
{
    TempDatabase db(false);
    TKampelorivandraDatF1 module(db.exePath());
    try {
        module.DataModuleCreate();
        FAIL() << "opening a missing file succeeded";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(db.filePath())) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("unable to open database file"))) << e.what();
    }
    EXPECT_FALSE(module.Con1->connected());
    EXPECT_FALSE(module.Con1->keepConnection());
    EXPECT_FALSE(QFile::exists(db.filePath()));
}

TEST(ConnectionOpen, FileThatIsNoDatabaseRaises)
{
    TempDatabase db(false);
    QFile f(db.filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    TKampelorivandraDatF1 module(db.exePath());
    EXPECT_THROW(module.DataModuleCreate(), EngineError);
    EXPECT_FALSE(module.Con1->connected());
}

TEST(ConnectionOpen, FindsTheFileBesideTheExecutableNotInTheCurrentFolder)
{
    TempDatabase beside;
    beside.insert({QStringLiteral("beside"), {}, {}});
    TempDatabase current; // a database in the current folder must not be taken
    current.insert({QStringLiteral("current"), {}, {}});
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(current.folder());

    TKampelorivandraDatF1 module(beside.exePath());
    module.DataModuleCreate();
    Statements::reload(*module.Qry1, {Statements::kFullTable});
    QDir::setCurrent(oldCurrent);
    EXPECT_TRUE(module.Con1->keepConnection());
    EXPECT_EQ(module.Qry1->fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("beside"));
}

TEST_F(Engine, RowsAffectedCountsChangedRowsAndZeroWhenNoneMatch)
{
    for (const char* k : {"a", "b", "b"})
        db.insert({QString::fromLatin1(k), {}, {}});
    struct Case {
        const char* sql;
        qint64 affected;
    } cases[] = {
        {"UPDATE Kampelorivandra_tab1 SET Stamp='x' WHERE Steekweoorden='b'", 2},
        {"UPDATE Kampelorivandra_tab1 SET Stamp='x' WHERE Steekweoorden='zz'", 0},
        {"INSERT INTO Kampelorivandra_tab1 ( Steekweoorden, Aantek, Stamp) values('c','','')", 1},
        {"DELETE FROM Kampelorivandra_tab1 WHERE Id=1 AND Steekweoorden='a'", 1},
        {"DELETE FROM Kampelorivandra_tab1 WHERE Id=1", 0},
        {"SELECT * FROM Kampelorivandra_tab1", 0},
    };
    for (const Case& c : cases) {
        Statements::executeStatement(query, {QString::fromLatin1(c.sql)});
        EXPECT_EQ(query.rowsAffected(), c.affected) << c.sql;
    }
}

TEST_F(Engine, UnnamedExpressionColumnsAreNumberedFromExpr1000)
{
    db.insert({QStringLiteral("a"), {}, {}});
    db.insert({QStringLiteral("b"), {}, {}});
    struct Case {
        const char* sql;
        QStringList names;
    } cases[] = {
        {"SELECT COUNT(*) FROM Kampelorivandra_tab1", {"Expr1000"}},
        {"SELECT COUNT(*), Id, MAX(Id) FROM Kampelorivandra_tab1", {"Expr1000", "Id", "Expr1001"}},
        {"SELECT COUNT(*) AS n FROM Kampelorivandra_tab1", {"n"}},
        {"SELECT Id AS Nummer, Steekweoorden FROM Kampelorivandra_tab1", {"Nummer", "Steekweoorden"}},
        {"SELECT * FROM Kampelorivandra_tab1", {"Id", "Steekweoorden", "Aantek", "Stamp"}},
        {"SELECT 1, 'x'", {"Expr1000", "Expr1001"}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(reloadError({QString::fromLatin1(c.sql)}), QString()) << c.sql;
        EXPECT_EQ(query.snapshot()->columnNames(), c.names) << c.sql;
    }
    Statements::reload(query, {QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1")});
    EXPECT_EQ(query.fieldByName(QStringLiteral("Expr1000")), QStringLiteral("2"));
}

TEST_F(Engine, ExactlyOneStatementIsAccepted)
{
    struct Case {
        QStringList lines;
        bool accepted;
    } cases[] = {
        {{"SELECT * FROM Kampelorivandra_tab1"}, true},
        {{"SELECT * FROM Kampelorivandra_tab1;"}, true},
        {{"SELECT * FROM Kampelorivandra_tab1", ";"}, true},
        {{"SELECT * FROM Kampelorivandra_tab1 ;  ", "", ";", "  "}, true},
        {{"SELECT * FROM Kampelorivandra_tab1 -- all of them", ";"}, true},
        {{"SELECT", "*", "FROM", "Kampelorivandra_tab1", "WHERE (", "Id > 0", ")", ";"}, true},
        {{"SELECT * FROM Kampelorivandra_tab1; DELETE FROM Kampelorivandra_tab1"}, false},
        {{"SELECT * FROM Kampelorivandra_tab1", ";", "DROP TABLE Kampelorivandra_tab1"}, false},
        {{}, false},
        {{"", "  "}, false},
        {{"SELEC * FROM Kampelorivandra_tab1"}, false},
    };
    for (const Case& c : cases) {
        const QString error = reloadError(c.lines);
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.lines.join(u'|').toStdString() << ": " << error.toStdString();
        EXPECT_EQ(query.active(), c.accepted);
    }
    // The refused second statement did not run.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_schema WHERE name='Kampelorivandra_tab1'")),
              QStringLiteral("1"));
    EXPECT_EQ(reloadError({"SELECT * FROM Kampelorivandra_tab1;", "SELECT 2"}),
              QStringLiteral("Characters found after end of SQL statement."));
}

TEST_F(Engine, LinesAreJoinedByCrLfInsideTextLiterals)
{
    Statements::executeStatement(query, {QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Aantek) values('one"),
                                         QStringLiteral("two')")});
    EXPECT_EQ(query.commandText(), QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Aantek) values('one\r\ntwo')"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Aantek FROM Kampelorivandra_tab1")), QStringLiteral("one\r\ntwo"));
}

TEST_F(Engine, CellsReadAsTextNullAsEmptyNumbersAsDigits)
{
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) "
                           "VALUES (42, NULL, 'can''t ä', 7.5)"));
    Statements::reload(query, {Statements::kFullTable});
    EXPECT_EQ(query.fieldByName(QStringLiteral("Id")), QStringLiteral("42"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("id")), QStringLiteral("42")) << "field names ignore letter case";
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QString());
    EXPECT_TRUE(query.snapshot()->isNull(0, 1));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Aantek")), QStringLiteral("can't ä"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Stamp")), QStringLiteral("7.5"));
}

TEST_F(Engine, FieldByNameRaisesForAMissingFieldOrAClosedQueryAndIsEmptyWithoutRows)
{
    const auto messageOf = [&](const QString& field) {
        try {
            query.fieldByName(field);
        } catch (const EngineError& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(messageOf(QStringLiteral("Id")),
              QStringLiteral("No records are loaded: the last statement did not run. A search loads them again."));
    Statements::reload(query, {Statements::kFullTable});
    EXPECT_EQ(query.recNo(), -1);
    EXPECT_EQ(query.fieldByName(QStringLiteral("Id")), QString());
    EXPECT_EQ(messageOf(QStringLiteral("Nope")), QStringLiteral("The records loaded have no field Nope."));
}

TEST_F(Engine, ARefusedReloadLeavesTheQueryClosedWithItsStatement)
{
    db.insert({QStringLiteral("a"), {}, {}});
    Statements::reload(query, {Statements::kFullTable});
    ASSERT_TRUE(query.active());
    EXPECT_NE(reloadError({QStringLiteral("SELECT * FROM Nowhere")}), QString());
    EXPECT_FALSE(query.active());
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(query.sqlLines(), QStringList{QStringLiteral("SELECT * FROM Nowhere")});
}

TEST_F(Engine, OpenRefusesAStatementWithoutResultAndDoesNotRunIt)
{
    db.insert({QStringLiteral("keep"), {}, {}});
    query.addSql(QStringLiteral("DELETE FROM Kampelorivandra_tab1"));
    EXPECT_THROW(query.open(), EngineError);
    EXPECT_FALSE(query.active());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1")), QStringLiteral("1"));
}

TEST_F(Engine, ExecuteOnAnOpenQueryKeepsItsSnapshotAndOpenThenDoesNothing)
{
    db.insert({QStringLiteral("a"), {}, {}});
    Statements::reload(query, {Statements::kFullTable});
    const Snapshot* before = query.snapshot();
    db.insert({QStringLiteral("b"), {}, {}});
    query.execute();
    query.open();
    EXPECT_EQ(query.snapshot(), before);
    EXPECT_EQ(query.recordCount(), 1) << "a static snapshot does not follow later changes";
}

TEST_F(Engine, AnOpenSnapshotHoldsNoLockOnTheFile)
{
    for (int i = 0; i < 100; ++i)
        db.insert({QStringLiteral("row %1").arg(i), {}, {}});
    Statements::reload(query, {Statements::kFullTable});
    ASSERT_EQ(query.recordCount(), 100);

    SqliteDb other = openOther(db);
    ASSERT_TRUE(other);
    sqlite3_busy_timeout(other.get(), 0); // no waiting: a held read lock would fail at once
    EXPECT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE; DELETE FROM Kampelorivandra_tab1; COMMIT;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(other.get());
    other.reset();
    EXPECT_EQ(query.recordCount(), 100);
}

TEST_F(Engine, AWriterWaitsForAnotherCopysWriteLockInsteadOfFailing)
{
    db.insert({QStringLiteral("a"), {}, {}});
    SqliteDb other = openOther(db);
    ASSERT_TRUE(other);
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE; UPDATE Kampelorivandra_tab1 SET Stamp='other';", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        released = true;
        sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr);
    });
    Statements::executeStatement(query, {QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden='mine'")});
    holder.join();
    other.reset();
    EXPECT_TRUE(released.load()) << "the update ran while the other copy held its lock";
    EXPECT_EQ(query.rowsAffected(), 1);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Steekweoorden, Stamp FROM Kampelorivandra_tab1")).front(),
              (QStringList{"mine", "other"}));
}

TEST_F(Engine, EachReloadShowsOnlyItsOwnResult)
{
    db.insert({QStringLiteral("a long keyword line that fills the buffer"), QStringLiteral("note"), {}});
    db.insert({{}, QStringLiteral("x"), QStringLiteral("s")});
    Statements::reload(query, {Statements::kFullTable});
    ASSERT_EQ(query.recordCount(), 2);
    Statements::reload(query, {QStringLiteral("SELECT Stamp, Id FROM Kampelorivandra_tab1 WHERE Id=2")});
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.snapshot()->columnNames(), (QStringList{"Stamp", "Id"}));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Stamp")), QStringLiteral("s"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Id")), QStringLiteral("2"));
    EXPECT_THROW(query.fieldByName(QStringLiteral("Aantek")), EngineError);
    Statements::reload(query, {QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id=99")});
    EXPECT_EQ(query.recordCount(), 0);
    Statements::reload(query, {Statements::kFullTable});
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")),
              QStringLiteral("a long keyword line that fills the buffer"));
    query.setRecNo(1);
    EXPECT_TRUE(query.snapshot()->isNull(1, 1));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Aantek")), QStringLiteral("x"));
}

TEST_F(Engine, AStatementReconnectsAClosedConnection)
{
    con.setConnected(false);
    Statements::reload(query, {Statements::kFullTable});
    EXPECT_TRUE(con.connected());
    EXPECT_TRUE(query.active());
}

TEST_F(Engine, CurrentRowMovesWithinTheSnapshotOnly)
{
    for (const char* k : {"a", "b", "c"})
        db.insert({QString::fromLatin1(k), {}, {}});
    Statements::reload(query, {Statements::kFullTable});
    EXPECT_EQ(query.recNo(), 0);
    query.setRecNo(2);
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("c"));
    query.setRecNo(3);
    query.setRecNo(-1);
    EXPECT_EQ(query.recNo(), 2);
    query.close();
    EXPECT_EQ(query.recNo(), -1);
}

} // namespace

namespace {

struct AccessCase {
    const char* name;
    const char* statement;
    bool couldChange;
};

class ReadOnlyAccess : public Engine, public ::testing::WithParamInterface<AccessCase> {};

// Only statements that read and show rows may run with reading access; every
// other is refused before it runs, and nothing in the file changes.
TEST_P(ReadOnlyAccess, RefusesWhatCouldChangeTheDatabaseBeforeItRuns)
{
    const AccessCase& c = GetParam();
    db.insert({QStringLiteral("kept"), {}, {}});
    const QString statement = QString::fromUtf8(c.statement);
    EXPECT_EQ(con.engine().couldChange(statement), c.couldChange);
    const QString error = [&] {
        try {
            Statements::reload(query, {statement}, ::Engine::Access::ReadOnly);
        } catch (const EngineError& e) {
            return e.message();
        }
        return QString();
    }();
    EXPECT_EQ(error, c.couldChange ? ::Engine::readOnlyRefusal() : QString());
    EXPECT_TRUE(query.readOnly());
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1")),
              (std::vector<QStringList>{{"kept"}}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_schema")), QStringLiteral("3"));
    EXPECT_EQ(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("Kampelorivandra.mdb")});
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ReadOnlyAccess,
    ::testing::Values(
        AccessCase{"Select", "SELECT * FROM Kampelorivandra_tab1", false},
        AccessCase{"SelectWithSubquery", "SELECT * FROM Kampelorivandra_tab1 WHERE Id IN (SELECT max(Id) FROM "
                                         "Kampelorivandra_tab1)", false},
        AccessCase{"Union", "SELECT Id FROM Kampelorivandra_tab1 UNION SELECT 5", false},
        AccessCase{"With", "WITH x AS (SELECT 1 AS n) SELECT * FROM x", false},
        AccessCase{"PragmaThatReads", "PRAGMA table_info(Kampelorivandra_tab1)", false},
        AccessCase{"Delete", "DELETE FROM Kampelorivandra_tab1", true},
        AccessCase{"InsertReturning", "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('x') RETURNING Id",
                   true},
        AccessCase{"DropTable", "DROP TABLE Kampelorivandra_tab1", true},
        AccessCase{"VacuumInto", "VACUUM INTO 'copy.mdb'", true},
        AccessCase{"Attach", "ATTACH DATABASE 'other.mdb' AS other", true},
        AccessCase{"Begin", "BEGIN IMMEDIATE", true},
        AccessCase{"PragmaThatWrites", "PRAGMA user_version = 5", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Engine, ANulCharacterInAStatementIsRefusedAndNothingIsWritten)
{
    db.insert({QStringLiteral("kept"), {}, {}});
    const QString statement = QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden='a") + QChar(0)
        + QStringLiteral("' WHERE Id=1");
    EXPECT_TRUE(reloadError({statement}).contains(QStringLiteral("NUL")));
    try {
        Statements::executeStatement(query, {statement});
        FAIL() << "the statement ran";
    } catch (const EngineError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NUL"))) << e.what();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1")), QStringLiteral("kept"));
}

} // namespace

namespace {

// Records what the busy indicator shows, and whether it was on at a moment.
class BusyRecorder {
public:
    BusyRecorder()
        : previous_(BusyIndicator::setShow([this](bool busy) {
            shown_.push_back(busy);
            on_ = busy;
        }))
    {
    }
    ~BusyRecorder() { BusyIndicator::setShow(std::move(previous_)); }
    BusyRecorder(const BusyRecorder&) = delete;
    BusyRecorder& operator=(const BusyRecorder&) = delete;

    const std::vector<bool>& shown() const { return shown_; }
    bool on() const { return on_; }

private:
    std::vector<bool> shown_;
    std::atomic<bool> on_{false};
    BusyIndicator::Show previous_;
};

// While another copy holds the file's lock, a reload waits and shows that it
// waits; when it fails, a query that keeps its rows goes on showing the last ones.
TEST_F(Engine, AFailedReloadKeepsTheLastRowsOnShowAndTheWaitIsShown)
{
    db.insert({QStringLiteral("a"), {}, {}});
    db.insert({QStringLiteral("b"), {}, {}});
    query.setKeepsRowsOnFailure(true);
    Statements::reload(query, {Statements::kFullTable});
    ASSERT_EQ(query.recordCount(), 2);

    SqliteDb other = openOther(db);
    ASSERT_TRUE(other);
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    BusyRecorder busy;
    std::atomic<bool> onWhileWaiting{false};
    std::thread watcher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        onWhileWaiting = busy.on();
    });
    const QString error = reloadError({Statements::kFullTable});
    watcher.join();
    sqlite3_exec(other.get(), "ROLLBACK", nullptr, nullptr, nullptr);

    EXPECT_TRUE(error.startsWith(QStringLiteral("database is locked"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("still shows the records from before"))) << error.toStdString();
    EXPECT_TRUE(onWhileWaiting.load());
    EXPECT_EQ(busy.shown(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(query.active());
    ASSERT_NE(query.shownRows(), nullptr);
    EXPECT_EQ(query.shownRows()->rowCount(), 2);

    // The next reload that works shows its own result.
    Statements::reload(query, {QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Steekweoorden='b'")});
    EXPECT_EQ(query.shownRows(), query.snapshot());
    EXPECT_EQ(query.recordCount(), 1);
}

TEST_F(Engine, AQueryThatKeepsNoRowsShowsNoneAfterAFailure)
{
    db.insert({QStringLiteral("a"), {}, {}});
    Statements::reload(query, {Statements::kFullTable});
    EXPECT_EQ(reloadError({QStringLiteral("SELECT * FROM missing")}), QStringLiteral("no such table: missing"));
    EXPECT_EQ(query.shownRows(), nullptr);
}

} // namespace
