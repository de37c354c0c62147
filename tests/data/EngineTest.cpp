// The engine layer against real database files: connection, statements,
// snapshots, names of result columns, and errors.

#include "data/Connection.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "data/engine/BusyIndicator.h"
#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"
#include "data/sqlite/SqliteEngine.h"
#include "data/sqlite/SqliteHandles.h"
#include "statements/FullTable.h"
#include "statements/SearchStatement.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// A connection of another copy of the program to db's database, straight to
// SQLite or libpq.
class OtherCopy {
public:
    // waitMs: how long a statement of the file's waits for a lock held elsewhere.
    explicit OtherCopy(const TempDatabase& db, int waitMs = 0)
        : server_(db.kind() == TempDatabase::Kind::Server)
    {
        // A copy of the server kind only opens a libpq connection through TestServer; file_ stays
        // empty, and run() uses connection_ alone.
        if (server_) {
            connection_ = TestServer::connect(db.serverDatabase());
            return;
        }
        // SQLite usually hands back a handle even when the open fails, so it goes into file_
        // before rc is checked; SqliteDb then closes it whatever rc says.
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(db.filePath().toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        file_.reset(raw);
        // Without the file's handle no test statement could run, so the copy is not made at all.
        if (rc != SQLITE_OK)
            throw std::runtime_error("cannot open the database file");
        // With waitMs at 0, any lock held by the program's own connection makes the other copy
        // fail at once. TypedStatement passes the engine's own kBusyTimeoutMs so this copy waits
        // exactly as long as the program would.
        sqlite3_busy_timeout(file_.get(), waitMs); // by default no waiting: a lock held elsewhere fails at once
    }

    // Begins a transaction that holds the whole table at once, without waiting
    // for anyone. Returns the engine's message, empty on success.
    QString takeTheTable()
    {
        // On the file, BEGIN EXCLUSIVE takes the file's exclusive lock at once, so no other
        // connection may read or write until COMMIT or ROLLBACK. On the server, NOWAIT makes the
        // LOCK fail at once when any lock is held on the table. Both statements of the server text
        // go to one exec call.
        return run(server_ ? "BEGIN; LOCK TABLE Kampelorivandra_tab1 IN ACCESS EXCLUSIVE MODE NOWAIT"
                           : "BEGIN EXCLUSIVE");
    }
    // Begins a transaction as a writer.
    QString begin() { return run(server_ ? "BEGIN" : "BEGIN EXCLUSIVE"); }

    // Runs sql; returns the engine's message, empty on success.
    QString run(const char* sql)
    {
        // TestServer::exec reports a failed statement by throwing; the message is caught and
        // returned, so the two engines answer run() in the same way.
        if (server_) {
            try {
                TestServer::exec(connection_.get(), QString::fromUtf8(sql));
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
            return {};
        }
        // sqlite3_exec runs each statement of sql in turn and stops at the first failure, so a
        // text such as "DELETE ...; COMMIT" runs both parts as one call. The message is read from
        // the handle right after the failure, before anything else can overwrite it.
        return sqlite3_exec(file_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK
            ? QString()
            : QString::fromUtf8(sqlite3_errmsg(file_.get()));
    }

private:
    // Chosen once from db's kind; it decides which of file_ and connection_ is open, and only that
    // one is used.
    bool server_;
    SqliteDb file_;
    PgConnection connection_;
};

// Each test gets a fresh TempDatabase, a Connection to it and a Query on that connection. Tests
// that take the engine's kind into account read db.kind() and skip or choose values with
// TempDatabase::byKind.
class Engine : public ::testing::Test {
protected:
    void SetUp() override { db.connect(con); }

    // Runs lines on the query with a reload and returns the error message, or
    // an empty text on success.
    QString reloadError(const QStringList& lines)
    {
        // The message is the one worded for the user; a refused reload also leaves the query
        // closed, which several tests check next.
        try {
            query.reload(lines);
        } catch (const EngineError& e) {
            return e.message();
        }
        return {};
    }

    TempDatabase db;
    Connection con;
    Query query{con};
};

// The file's name is always Kampelorivandra.mdb in the executable's folder, whatever the
// executable is called: "/a b/c/prog" leads to "/a b/c/Kampelorivandra.mdb". A string without a
// Data Source part gives an empty source.
TEST(ConnectionString, NamesTheFileBesideTheExecutable)
{
    EXPECT_EQ(TKampelorivandraDatF1::connectionStringFor(QStringLiteral("/opt/k/bin/Kampelorivandra")),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/k/bin/"
                             "Kampelorivandra.mdb;Persist Security Info=False"));
    EXPECT_EQ(Connection::dataSourceOf(TKampelorivandraDatF1::connectionStringFor(QStringLiteral("/a b/c/prog"))),
              QStringLiteral("/a b/c/Kampelorivandra.mdb"));
    EXPECT_EQ(Connection::dataSourceOf(QStringLiteral("Provider=x")), QString());
}

// The open must fail without making the file: a missing database is reported, not quietly replaced
// by an empty one.
TEST(ConnectionOpen, MissingFileRaisesAndCreatesNothing)
{
    // With false, nothing lies at db.filePath(), as the last check relies on.
    TempDatabase db(false);
    TKampelorivandraDatF1 module(db.exePath());
    try {
        module.DataModuleCreate();
        FAIL() << "opening a missing file succeeded";
    } catch (const EngineError& e) {
        // The message holds both the path and the engine's own words, so the user learns which
        // file could not be opened.
        EXPECT_TRUE(e.message().contains(db.filePath())) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("unable to open database file"))) << e.what();
    }
    EXPECT_FALSE(module.Con1->connected());
    // After a failed open the module does not keep the connection.
    EXPECT_FALSE(module.Con1->keepConnection());
    EXPECT_FALSE(QFile::exists(db.filePath()));
}

// The Id that the last insert gave, as the engine tells it: the record's own,
// also after another connection inserted records meanwhile; none before the
// connection inserted anything.
TEST_F(Engine, TellsTheIdOfTheLastInsert)
{
    // Before this connection inserted anything there is no Id to tell.
    EXPECT_EQ(query.lastInsertId(), std::nullopt);
    // Traced: "before" by the test's own connection gets Id 1, "mine" gets Id 2, the other
    // connection's row gets Id 3, so the query still tells 2, its own; "mine too" then gets Id 4.
    db.insert({QStringLiteral("before"), {}, {}});
    query.executeStatement({QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('mine')")});
    db.insert({QStringLiteral("after, by another connection"), {}, {}});
    EXPECT_EQ(query.lastInsertId(), std::optional<qint64>(2));
    query.executeStatement({QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('mine too')")});
    EXPECT_EQ(query.lastInsertId(), std::optional<qint64>(4));
    // Reading in between leaves it as it was.
    query.reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1")});
    // A SELECT inserts nothing, so the last Id stays the one of the last insert.
    EXPECT_EQ(query.lastInsertId(), std::optional<qint64>(4));
}

// Four kilobytes of 'x' carry no database header, so the engine refuses the file and the module
// stays unconnected.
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

// Two databases, each with a record of its own keywords; only the keyword read back shows which
// file the module opened.
TEST(ConnectionOpen, FindsTheFileBesideTheExecutableNotInTheCurrentFolder)
{
    TempDatabase beside;
    beside.insert({QStringLiteral("beside"), {}, {}});
    TempDatabase current; // a database in the current folder must not be taken
    current.insert({QStringLiteral("current"), {}, {}});
    const QString oldCurrent = QDir::currentPath();
    // With the other database's folder as the current one, a lookup by relative name would find
    // "current" instead of "beside".
    QDir::setCurrent(current.folder());

    TKampelorivandraDatF1 module(beside.exePath());
    module.DataModuleCreate();
    module.Qry1->reload({Statements::kFullTable});
    // The current folder is set back once the module has opened and read its row, before the
    // checks.
    QDir::setCurrent(oldCurrent);
    EXPECT_TRUE(module.Con1->keepConnection());
    EXPECT_EQ(module.Qry1->fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("beside"));
}

// Traced on the rows a, b, b with Ids 1, 2, 3: the update of 'b' changes 2 rows, of 'zz' none; the
// insert adds 1; the delete of Id 1 with 'a' removes 1, the same delete again finds none, and a
// SELECT changes nothing, so it counts 0.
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
    // The cases run in order on the same rows, so the fifth finds Id 1 already gone by the fourth.
    for (const Case& c : cases) {
        query.executeStatement({QString::fromLatin1(c.sql)});
        EXPECT_EQ(query.rowsAffected(), c.affected) << c.sql;
    }
}

// Each column without a name takes the next number from Expr1000 on, while named columns take
// none: "COUNT(*), Id, MAX(Id)" gives Expr1000, Id, Expr1001. A name given with AS is kept in its
// own letters.
TEST_F(Engine, UnnamedExpressionColumnsAreNumberedFromExpr1000)
{
    db.insert({QStringLiteral("a"), {}, {}});
    db.insert({QStringLiteral("b"), {}, {}});
    struct Case {
        const char* sql;
        QStringList names;
        std::optional<QStringList> onServer; // where the server names them otherwise
    } cases[] = {
        {"SELECT COUNT(*) FROM Kampelorivandra_tab1", {"Expr1000"}, {}},
        {"SELECT COUNT(*), Id, MAX(Id) FROM Kampelorivandra_tab1 GROUP BY Id", {"Expr1000", "Id", "Expr1001"}, {}},
        {"SELECT COUNT(*) AS n FROM Kampelorivandra_tab1", {"n"}, {}},
        {"SELECT count(*) AS count, max(Id) AS Count2 FROM Kampelorivandra_tab1", {"count", "Count2"}, {}},
        {"SELECT Id AS Nummer, Steekweoorden FROM Kampelorivandra_tab1", {"Nummer", "Steekweoorden"}, {}},
        {"SELECT lower(Steekweoorden), Steekweoorden || Aantek FROM Kampelorivandra_tab1",
         {"Expr1000", "Expr1001"},
         {}},
        {"SELECT CASE WHEN Id > 1 THEN 'b' END FROM Kampelorivandra_tab1", {"Expr1000"}, {}},
        {"SELECT s.n FROM (SELECT COUNT(*) AS n FROM Kampelorivandra_tab1) AS s", {"n"}, {}},
        // The server's catalogue spells the columns in small letters; a name
        // the statement does not spell comes as the catalogue has it.
        {"SELECT * FROM Kampelorivandra_tab1",
         {"Id", "Steekweoorden", "Aantek", "Stamp"},
         QStringList{"id", "steekweoorden", "aantek", "stamp"}},
        {"SELECT 1, 'x'", {"Expr1000", "Expr1001"}, {}},
    };
    // Each case must first run at all; an error would leave no snapshot to read names from.
    for (const Case& c : cases) {
        ASSERT_EQ(reloadError({QString::fromLatin1(c.sql)}), QString()) << c.sql;
        // The server's names are expected only where a case gives them and the database is on the
        // server; all other cases expect the same names on both engines.
        const QStringList& expected = db.kind() == TempDatabase::Kind::Server && c.onServer ? *c.onServer : c.names;
        EXPECT_EQ(query.snapshot()->columnNames(), expected) << c.sql;
    }
    // A numbered name works as a field name like any other: the two rows counted read back as "2".
    query.reload({QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1")});
    EXPECT_EQ(query.fieldByName(QStringLiteral("Expr1000")), QStringLiteral("2"));
}

// One statement is accepted with trailing semicolons, blank lines and comments, also spread over
// several lines; a second statement after it, no statement at all, or text that does not parse is
// refused.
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
    // The query is open exactly when its statement was accepted: a refusal leaves it closed.
    for (const Case& c : cases) {
        const QString error = reloadError(c.lines);
        EXPECT_EQ(error.isEmpty(), c.accepted) << c.lines.join(u'|').toStdString() << ": " << error.toStdString();
        EXPECT_EQ(query.active(), c.accepted);
    }
    // The refused second statements did not run.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1")).size(), size_t(1));
    // A second statement on a later line after the first one's ';' is refused with this message.
    EXPECT_EQ(reloadError({"SELECT * FROM Kampelorivandra_tab1;", "SELECT 2"}),
              QStringLiteral("Characters found after end of SQL statement."));
}

// The lines are joined with CR LF, so a break inside a text literal becomes part of the stored
// value, as the command text and the stored cell both show.
TEST_F(Engine, LinesAreJoinedByCrLfInsideTextLiterals)
{
    query.executeStatement(
        {QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Aantek) values('one"), QStringLiteral("two')")});
    EXPECT_EQ(query.commandText(), QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Aantek) values('one\r\ntwo')"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Aantek FROM Kampelorivandra_tab1")), QStringLiteral("one\r\ntwo"));
}

// Cells read as text: NULL as an empty string, which isNull(0, 1) tells apart from an empty text,
// and the number 7.5 as its digits.
TEST_F(Engine, CellsReadAsTextNullAsEmptyNumbersAsDigits)
{
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) "
                           "VALUES (42, NULL, 'can''t ä', 7.5)"));
    query.reload({Statements::kFullTable});
    EXPECT_EQ(query.fieldByName(QStringLiteral("Id")), QStringLiteral("42"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("id")), QStringLiteral("42")) << "field names ignore letter case";
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")), QString());
    EXPECT_TRUE(query.snapshot()->isNull(0, 1));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Aantek")), QStringLiteral("can't ä"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Stamp")), QStringLiteral("7.5"));
}

TEST_F(Engine, FieldByNameRaisesForAMissingFieldOrAClosedQueryAndIsEmptyWithoutRows)
{
    // Returns the error's message, or "no error" when fieldByName did not raise, so each case is
    // checked as one text.
    const auto messageOf = [&](const QString& field) {
        try {
            query.fieldByName(field);
        } catch (const EngineError& e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    // Before any statement has run the query is closed, and asking for a field says that no
    // records are loaded.
    EXPECT_EQ(messageOf(QStringLiteral("Id")),
              QStringLiteral("No records are loaded: the last statement did not run. A search loads them again."));
    query.reload({Statements::kFullTable});
    // On an empty table the query is open without a current row: recNo is -1, and a known field
    // reads as empty rather than raising.
    EXPECT_EQ(query.recNo(), -1);
    EXPECT_EQ(query.fieldByName(QStringLiteral("Id")), QString());
    // A field the loaded records do not have raises even with no rows loaded.
    EXPECT_EQ(messageOf(QStringLiteral("Nope")), QStringLiteral("The records loaded have no field Nope."));
}

// A refused reload drops the rows it replaced: the query is closed with no records, yet keeps the
// statement it was given, so that statement can be shown or run again.
TEST_F(Engine, ARefusedReloadLeavesTheQueryClosedWithItsStatement)
{
    db.insert({QStringLiteral("a"), {}, {}});
    query.reload({Statements::kFullTable});
    ASSERT_TRUE(query.active());
    EXPECT_NE(reloadError({QStringLiteral("SELECT * FROM Nowhere")}), QString());
    EXPECT_FALSE(query.active());
    EXPECT_EQ(query.recordCount(), 0);
    EXPECT_EQ(query.sqlLines(), QStringList{QStringLiteral("SELECT * FROM Nowhere")});
}

// Open expects a statement with a result; a DELETE is refused before it runs, and the one row
// stays.
TEST_F(Engine, OpenRefusesAStatementWithoutResultAndDoesNotRunIt)
{
    db.insert({QStringLiteral("keep"), {}, {}});
    query.addSql(QStringLiteral("DELETE FROM Kampelorivandra_tab1"));
    EXPECT_THROW(query.open(), EngineError);
    EXPECT_FALSE(query.active());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1")), QStringLiteral("1"));
}

// execute and open on an already open query neither run the statement again nor take a new
// snapshot, so the row "b" inserted meanwhile is not seen.
TEST_F(Engine, ExecuteOnAnOpenQueryKeepsItsSnapshotAndOpenThenDoesNothing)
{
    db.insert({QStringLiteral("a"), {}, {}});
    query.reload({Statements::kFullTable});
    const Snapshot* before = query.snapshot();
    db.insert({QStringLiteral("b"), {}, {}});
    query.execute();
    query.open();
    EXPECT_EQ(query.snapshot(), before);
    EXPECT_EQ(query.recordCount(), 1) << "a static snapshot does not follow later changes";
}

// A hundred rows are read whole into the snapshot; if the read kept a cursor or a lock open, the
// other copy could not take the table.
TEST_F(Engine, AnOpenSnapshotHoldsNoLockOnTheFile)
{
    for (int i = 0; i < 100; ++i)
        db.insert({QStringLiteral("row %1").arg(i), {}, {}});
    query.reload({Statements::kFullTable});
    ASSERT_EQ(query.recordCount(), 100);

    // With no wait, takeTheTable fails at once if anything of the program still holds the file or
    // the table.
    OtherCopy other(db);
    EXPECT_EQ(other.takeTheTable(), QString()) << "a lock or cursor of the snapshot is still held";
    // The other copy removes every row and commits, yet the snapshot goes on holding its 100 rows,
    // while the database now counts none.
    EXPECT_EQ(other.run("DELETE FROM Kampelorivandra_tab1; COMMIT"), QString());
    EXPECT_EQ(query.recordCount(), 100);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1")), QStringLiteral("0"));
}

// The other copy holds a write lock with an uncommitted change of Stamp; the program's own update
// must wait for it and then succeed, not fail with the lock in the way.
TEST_F(Engine, AWriterWaitsForAnotherCopysWriteLockInsteadOfFailing)
{
    db.insert({QStringLiteral("a"), {}, {}});
    OtherCopy other(db);
    ASSERT_EQ(other.begin(), QString());
    ASSERT_EQ(other.run("UPDATE Kampelorivandra_tab1 SET Stamp='other'"), QString());
    std::atomic<bool> released{false};
    QString committed;
    // The holder keeps the lock for 400 ms, marks that it lets go, and then commits.
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        released = true;
        committed = other.run("COMMIT");
    });
    // This update succeeds only if the engine's own wait for a lock outlasts the holder's 400 ms.
    query.executeStatement({QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden='mine'")});
    holder.join();
    EXPECT_EQ(committed, QString());
    EXPECT_TRUE(released.load()) << "the update ran while the other copy held its lock";
    EXPECT_EQ(query.rowsAffected(), 1);
    // Both writes are kept: the other copy's Stamp and this connection's keywords on the one row.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Steekweoorden, Stamp FROM Kampelorivandra_tab1")).front(),
              (QStringList{"mine", "other"}));
}

// Each reload shows only its own columns and rows: the second result has Stamp and Id only, so
// Aantek raises; a result without rows counts 0; the full table afterwards brings back the long
// keyword line and the NULL keyword of row 2.
TEST_F(Engine, EachReloadShowsOnlyItsOwnResult)
{
    db.insert({QStringLiteral("a long keyword line that fills the buffer"), QStringLiteral("note"), {}});
    db.insert({{}, QStringLiteral("x"), QStringLiteral("s")});
    query.reload({Statements::kFullTable});
    ASSERT_EQ(query.recordCount(), 2);
    query.reload({QStringLiteral("SELECT Stamp, Id FROM Kampelorivandra_tab1 WHERE Id=2")});
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.snapshot()->columnNames(), (QStringList{"Stamp", "Id"}));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Stamp")), QStringLiteral("s"));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Id")), QStringLiteral("2"));
    EXPECT_THROW(query.fieldByName(QStringLiteral("Aantek")), EngineError);
    query.reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id=99")});
    EXPECT_EQ(query.recordCount(), 0);
    query.reload({Statements::kFullTable});
    EXPECT_EQ(query.fieldByName(QStringLiteral("Steekweoorden")),
              QStringLiteral("a long keyword line that fills the buffer"));
    // Row 1 holds the second record, whose keywords were inserted as NULL.
    query.setRecNo(1);
    EXPECT_TRUE(query.snapshot()->isNull(1, 1));
    EXPECT_EQ(query.fieldByName(QStringLiteral("Aantek")), QStringLiteral("x"));
}

// A statement run on a connection that was closed opens it again before running.
TEST_F(Engine, AStatementReconnectsAClosedConnection)
{
    con.setConnected(false);
    query.reload({Statements::kFullTable});
    EXPECT_TRUE(con.connected());
    EXPECT_TRUE(query.active());
}

// The current row starts at the first row; a row number outside 0 to 2 is not taken, so after 3
// and -1 it stays at 2, and closing the query leaves no current row (-1).
TEST_F(Engine, CurrentRowMovesWithinTheSnapshotOnly)
{
    for (const char* k : {"a", "b", "c"})
        db.insert({QString::fromLatin1(k), {}, {}});
    query.reload({Statements::kFullTable});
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

// One statement for the test with reading access, and what the engine is expected to say of it.
struct AccessCase {
    const char* name;
    const char* statement;
    // Whether the engine must call the statement one that could change the database, and so refuse
    // it.
    bool couldChange;
    // The engine whose SQL it is; nullopt for both.
    std::optional<TempDatabase::Kind> only = std::nullopt;
    // What the file's engine names as refused (the server names nothing).
    const char* refused = "";
};

// The Engine fixture with one AccessCase a test, so each case runs on a database of its own.
class ReadOnlyAccess : public Engine, public ::testing::WithParamInterface<AccessCase> { };

// Only statements that read and show rows may run with reading access; every
// other is refused before it runs, and nothing in the file changes.
TEST_P(ReadOnlyAccess, RefusesWhatCouldChangeTheDatabaseBeforeItRuns)
{
    const AccessCase& c = GetParam();
    // A case of one engine's SQL is skipped on the other.
    if (c.only && *c.only != db.kind())
        GTEST_SKIP() << "SQL of the other engine";
    db.insert({QStringLiteral("kept"), {}, {}});
    const QString statement = QString::fromUtf8(c.statement);
    // On the server the refused part is expected to be empty, whatever the case names for the
    // file.
    const QString refused = TempDatabase::byKind(QString::fromUtf8(c.refused), QString());
    QString named;
    // couldChange is asked directly first; it names in named the part of the statement it found,
    // which the refusal message then quotes.
    EXPECT_EQ(con.engine().couldChange(statement, named), c.couldChange);
    EXPECT_EQ(named, refused);
    const QString error = [&] {
        try {
            // The same statement run as the grid's filter runs it: with reading access only.
            query.reload({statement}, ::Engine::Access::ReadOnly);
        } catch (const EngineError& e) {
            return e.message();
        }
        return QString();
    }();
    // A refusal is expected only where couldChange said yes, worded by Engine::readOnlyRefusal
    // from the same named part.
    EXPECT_EQ(error, c.couldChange ? ::Engine::readOnlyRefusal(refused) : QString());
    // The query keeps its reading access after the statement, refused or not.
    EXPECT_TRUE(query.readOnly());
    // Nothing changed: the one row is kept, the database has as many tables as it started with (3
    // on the file, 2 on the server), and no other file appeared in the folder, such as one that
    // VACUUM INTO or ATTACH would make.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1")),
              (std::vector<QStringList>{{"kept"}}));
    EXPECT_EQ(db.tableCount(), TempDatabase::byKind(3, 2));
    EXPECT_EQ(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("Kampelorivandra.mdb")});
}

// On the file the engine names the part it found: for a DROP TABLE this is its change to
// sqlite_master, for ATTACH the attached file's name.
INSTANTIATE_TEST_SUITE_P(
    Statements, ReadOnlyAccess,
    ::testing::Values(
        AccessCase{"Select", "SELECT * FROM Kampelorivandra_tab1", false},
        AccessCase{"SelectWithSubquery",
                   "SELECT * FROM Kampelorivandra_tab1 WHERE Id IN (SELECT max(Id) FROM "
                   "Kampelorivandra_tab1)",
                   false},
        AccessCase{"Union", "SELECT Id FROM Kampelorivandra_tab1 UNION SELECT 5", false},
        AccessCase{"With", "WITH x AS (SELECT 1 AS n) SELECT * FROM x", false},
        // A PRAGMA may act while it is prepared, also one that shows rows.
        AccessCase{"PragmaThatReads", "PRAGMA table_info(Kampelorivandra_tab1)", true, TempDatabase::Kind::File,
                   "PRAGMA table_info"},
        AccessCase{"Show", "SHOW search_path", false, TempDatabase::Kind::Server},
        AccessCase{"SetConfigReturnsARow", "SELECT set_config('search_path', 'public', false)", false,
                   TempDatabase::Kind::Server},
        AccessCase{"Delete", "DELETE FROM Kampelorivandra_tab1", true, std::nullopt,
                   "DELETE FROM Kampelorivandra_tab1"},
        AccessCase{"InsertReturning", "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('x') RETURNING Id",
                   true, std::nullopt, "INSERT INTO Kampelorivandra_tab1"},
        AccessCase{"DeleteInWith", "WITH d AS (DELETE FROM Kampelorivandra_tab1 RETURNING Id) SELECT * FROM d", true,
                   TempDatabase::Kind::Server},
        AccessCase{"SelectForUpdate", "SELECT * FROM Kampelorivandra_tab1 FOR UPDATE", true,
                   TempDatabase::Kind::Server},
        AccessCase{"DropTable", "DROP TABLE Kampelorivandra_tab1", true, std::nullopt, "DELETE FROM sqlite_master"},
        AccessCase{"VacuumInto", "VACUUM INTO 'copy.mdb'", true, TempDatabase::Kind::File},
        AccessCase{"Attach", "ATTACH DATABASE 'other.mdb' AS other", true, TempDatabase::Kind::File,
                   "ATTACH other.mdb"},
        AccessCase{"Detach", "DETACH DATABASE main", true, TempDatabase::Kind::File, "DETACH main"},
        AccessCase{"Begin", "BEGIN IMMEDIATE", true, TempDatabase::Kind::File, "BEGIN"},
        AccessCase{"Savepoint", "SAVEPOINT s", true, TempDatabase::Kind::File, "SAVEPOINT s"},
        AccessCase{"LoadExtension", "SELECT load_extension('libother.so')", true, TempDatabase::Kind::File,
                   "the function load_extension"},
        AccessCase{"FunctionsThatCompute",
                   "SELECT upper(Steekweoorden) AS u, count(*) AS n, json_array(1) AS j, datetime('now') AS d, "
                   "Steekweoorden LIKE '%e%' AS l FROM Kampelorivandra_tab1",
                   false, TempDatabase::Kind::File},
        AccessCase{"BeginOnServer", "BEGIN", true, TempDatabase::Kind::Server},
        AccessCase{"CopyOut", "COPY Kampelorivandra_tab1 TO STDOUT", true, TempDatabase::Kind::Server},
        AccessCase{"PragmaThatWrites", "PRAGMA user_version = 5", true, TempDatabase::Kind::File,
                   "PRAGMA user_version"}),
    [](const auto& info) { return std::string(info.param.name); });

// A statement typed into the filter that only the file's engine can be given, with the part of it
// the engine must name as refused.
struct TypedCase {
    const char* name;
    const char* statement;
    const char* refused; // what the engine names as refused
};

// The settings of the engine's own connection that a PRAGMA could change, and
// those of its file, one "name=value" each; read as the program's own
// statements are, not under the rule for typed statements.
QStringList connectionSettings(sqlite3* handle)
{
    static const char* const kPragmas[] = {"locking_mode",
                                           "synchronous",
                                           "busy_timeout",
                                           "writable_schema",
                                           "trusted_schema",
                                           "query_only",
                                           "foreign_keys",
                                           "defer_foreign_keys",
                                           "recursive_triggers",
                                           "ignore_check_constraints",
                                           "reverse_unordered_selects",
                                           "journal_mode",
                                           "cache_size",
                                           "temp_store",
                                           "secure_delete",
                                           "automatic_index",
                                           "cell_size_check",
                                           "legacy_alter_table",
                                           "mmap_size",
                                           "cache_spill",
                                           "fullfsync",
                                           "checkpoint_fullfsync",
                                           "journal_size_limit",
                                           "max_page_count",
                                           "user_version",
                                           "application_id",
                                           "auto_vacuum"};
    QStringList settings;
    for (const char* pragma : kPragmas) {
        sqlite3_stmt* raw = nullptr;
        const QByteArray sql = QByteArray("PRAGMA ") + pragma;
        EXPECT_EQ(sqlite3_prepare_v2(handle, sql.constData(), -1, &raw, nullptr), SQLITE_OK) << pragma;
        // SqliteStatement owns the prepared statement, so it is finalized at the end of each
        // round.
        const SqliteStatement statement(raw);
        QString value;
        // Where the prepare failed no statement exists and the value stays empty; the failed
        // prepare is reported just above.
        if (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
        // One "name=value" each, in the order of kPragmas, so two lists compare entry by entry.
        settings << QString::fromLatin1(pragma) + u'=' + value;
    }
    return settings;
}

// The Engine fixture with one TypedCase a test.
class TypedStatement : public Engine, public ::testing::WithParamInterface<TypedCase> { };

// A statement typed into the filter that holds anything but reading is refused
// before any of it acts: afterwards the connection's settings read back as
// before, the search still folds letters, and another copy can write within
// its normal wait.
TEST_P(TypedStatement, IsRefusedBeforeItActsAndLeavesTheConnectionAsItWas)
{
    const TypedCase& c = GetParam();
    // The cases are SQL of the file's engine only.
    if (db.kind() != TempDatabase::Kind::File)
        GTEST_SKIP() << "SQL of the file's engine";
    // The keywords in capitals, so the search for "oak" below finds them only while searches fold
    // letters.
    db.insert({QStringLiteral("OAK"), {}, {}});
    // Only the file's engine gives the raw SQLite handle that connectionSettings reads.
    auto* file = dynamic_cast<SqliteEngine*>(&con.engine());
    ASSERT_NE(file, nullptr);
    const QStringList settingsBefore = connectionSettings(file->handle());

    const QString statement = QString::fromUtf8(c.statement);
    const QString refused = QString::fromUtf8(c.refused);
    QString named;
    // Each case must be called one that could change the database, naming the expected part.
    EXPECT_TRUE(con.engine().couldChange(statement, named));
    EXPECT_EQ(named, refused);
    const QString error = [&] {
        try {
            query.reload({statement}, ::Engine::Access::ReadOnly);
        } catch (const EngineError& e) {
            return e.message();
        }
        return QString();
    }();
    // The whole statement is refused with the named part; nothing of it ran.
    EXPECT_EQ(error, ::Engine::readOnlyRefusal(refused));

    // A case_sensitive_like that had acted would make this search find no record.
    query.reload({SearchStatement::forText(QStringLiteral("oak"))});
    EXPECT_EQ(query.recordCount(), 1) << "the search no longer folds letters";
    // This copy waits as long as the program does; if the refused statement had left the program's
    // connection holding its lock, this update would fail.
    OtherCopy other(db, SqliteEngine::kBusyTimeoutMs);
    EXPECT_EQ(other.run("UPDATE Kampelorivandra_tab1 SET Aantek = 'by another copy'"), QString());
    // The settings are compared after the other copy wrote, so a change that would show only once
    // the file is used is caught too.
    EXPECT_EQ(connectionSettings(file->handle()), settingsBefore);
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Steekweoorden, Aantek FROM Kampelorivandra_tab1")),
              (std::vector<QStringList>{{"OAK", "by another copy"}}));
    // No other file appeared in the folder, as an ATTACH of a file would make.
    EXPECT_EQ(QDir(db.folder()).entryList(QDir::Files), QStringList{QStringLiteral("Kampelorivandra.mdb")});
}

INSTANTIATE_TEST_SUITE_P(
    Statements, TypedStatement,
    ::testing::Values(
        TypedCase{"LockingMode", "PRAGMA locking_mode=EXCLUSIVE", "PRAGMA locking_mode"},
        TypedCase{"Synchronous", "PRAGMA synchronous=OFF", "PRAGMA synchronous"},
        TypedCase{"BusyTimeout", "PRAGMA busy_timeout=0", "PRAGMA busy_timeout"},
        TypedCase{"CaseSensitiveLike", "PRAGMA case_sensitive_like=1", "PRAGMA case_sensitive_like"},
        TypedCase{"WritableSchema", "PRAGMA writable_schema=ON", "PRAGMA writable_schema"},
        TypedCase{"TrustedSchema", "PRAGMA trusted_schema=OFF", "PRAGMA trusted_schema"},
        TypedCase{"IgnoreCheckConstraints", "PRAGMA ignore_check_constraints=ON", "PRAGMA ignore_check_constraints"},
        TypedCase{"QueryOnly", "PRAGMA query_only=ON", "PRAGMA query_only"},
        TypedCase{"OfASchemaInOtherLetters", "pragma Main.LOCKING_MODE = exclusive", "PRAGMA LOCKING_MODE"},
        TypedCase{"ExplainPragma", "EXPLAIN PRAGMA locking_mode=EXCLUSIVE", "PRAGMA locking_mode"},
        TypedCase{"ExplainQueryPlanPragma", "EXPLAIN QUERY PLAN PRAGMA case_sensitive_like=1",
                  "PRAGMA case_sensitive_like"},
        // Refused as two statements, but the first one was prepared.
        TypedCase{"PragmaBeforeASelect", "PRAGMA locking_mode=EXCLUSIVE;\nSELECT * FROM Kampelorivandra_tab1",
                  "PRAGMA locking_mode"},
        // A table of a PRAGMA, as every virtual table, asks at its first use in
        // a statement for a change of the schema table, and is refused there.
        TypedCase{"PragmaTableInAWith",
                  "WITH p AS (SELECT name FROM pragma_table_info('Kampelorivandra_tab1')) SELECT * FROM p",
                  "UPDATE sqlite_master"},
        TypedCase{"AttachInMemory", "ATTACH ':memory:' AS m", "ATTACH :memory:"},
        TypedCase{"BeginExclusive", "BEGIN EXCLUSIVE", "BEGIN"},
        TypedCase{"ExplainBegin", "EXPLAIN BEGIN EXCLUSIVE", "BEGIN"}),
    [](const auto& info) { return std::string(info.param.name); });

// A NUL character in a statement is refused both by a reload and by executeStatement, with a
// message naming NUL, and the row keeps its keywords.
TEST_F(Engine, ANulCharacterInAStatementIsRefusedAndNothingIsWritten)
{
    db.insert({QStringLiteral("kept"), {}, {}});
    // The NUL sits inside the text literal, so the part of the statement before it would run on
    // its own.
    const QString statement = QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden='a") + QChar(0)
        + QStringLiteral("' WHERE Id=1");
    EXPECT_TRUE(reloadError({statement}).contains(QStringLiteral("NUL")));
    try {
        query.executeStatement({statement});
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
    // setShow installs the callback and hands back the one it replaces, kept in previous_. Each
    // call records what is shown and whether the indicator is now on.
    BusyRecorder()
        : previous_(BusyIndicator::setShow([this](bool busy) {
            shown_.push_back(busy);
            on_ = busy;
        }))
    {
    }
    // Puts the earlier callback back, so later tests show the busy state as before.
    ~BusyRecorder() { BusyIndicator::setShow(std::move(previous_)); }
    BusyRecorder(const BusyRecorder&) = delete;
    BusyRecorder& operator=(const BusyRecorder&) = delete;

    const std::vector<bool>& shown() const { return shown_; }
    // Read by another thread while the reload is waiting; hence on_ is atomic, while shown_ is
    // read only after that thread is joined.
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
    // With this set, a failed reload leaves the last rows on show instead of none.
    query.setKeepsRowsOnFailure(true);
    query.reload({Statements::kFullTable});
    ASSERT_EQ(query.recordCount(), 2);

    // With no wait of its own, the other copy takes the table at once or the test stops.
    OtherCopy other(db);
    ASSERT_EQ(other.takeTheTable(), QString());
    BusyRecorder busy;
    std::atomic<bool> onWhileWaiting{false};
    // After one second the reload is expected to be still waiting for the lock, and the indicator
    // to be on.
    std::thread watcher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        onWhileWaiting = busy.on();
    });
    // The reload waits for the lock as long as the engine waits and then fails.
    const QString error = reloadError({Statements::kFullTable});
    watcher.join();
    // The lock is let go only after the reload has failed.
    EXPECT_EQ(other.run("ROLLBACK"), QString());

    // The same kind on both engines, worded once for the user; the engine's
    // words follow.
    const QString locked = UserMessages::of(EngineError::fromEngine(EngineError::Kind::Locked, {}), con);
    // The same worded sentence for a lock on both engines, then "Details: " and the engine's own
    // words, different on the file and on the server.
    EXPECT_TRUE(error.startsWith(locked + QStringLiteral("\n\nDetails: "))) << error.toStdString();
    EXPECT_TRUE(
        error.contains(TempDatabase::byKind(QStringLiteral("database is locked"), QStringLiteral("lock timeout"))))
        << error.toStdString();
    // The message tells the user that the grid still shows the records from before.
    EXPECT_TRUE(error.contains(QStringLiteral("still shows the records from before"))) << error.toStdString();
    EXPECT_TRUE(onWhileWaiting.load());
    // The indicator was turned on once for the wait and off once after it.
    EXPECT_EQ(busy.shown(), (std::vector<bool>{true, false}));
    // The query is closed, yet the rows on show are still the two of the earlier reload.
    EXPECT_FALSE(query.active());
    ASSERT_NE(query.shownRows(), nullptr);
    EXPECT_EQ(query.shownRows()->rowCount(), 2);

    // The next reload that works shows its own result.
    query.reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Steekweoorden='b'")});
    // After a reload that works, the rows on show are the query's own snapshot again.
    EXPECT_EQ(query.shownRows(), query.snapshot());
    EXPECT_EQ(query.recordCount(), 1);
}

// A statement that an engine refuses or cannot finish: the engine raises the
// kind of the failure with its own words only, for the data layer to word.
struct Refusal {
    // The case's name, used as the test's name.
    const char* name;
    const char* fileStatement;
    const char* serverStatement;
    // The kind the engine must raise on both engines.
    EngineError::Kind kind;
    const char* fileWords;   // what the file engine's words hold
    const char* serverWords; // what the server's words hold
};

// Lets GoogleTest print a case by its name instead of its bytes.
void PrintTo(const Refusal& r, std::ostream* out)
{
    *out << r.name;
}

// The Engine fixture with one Refusal a test.
class EngineRefusal : public Engine, public ::testing::WithParamInterface<Refusal> { };

TEST_P(EngineRefusal, RaisesItsKindWithTheEnginesWordsOnly)
{
    const Refusal& r = GetParam();
    db.insert({QStringLiteral("a"), {}, {}});
    // Each engine gets the statement written for it.
    const QString statement = QString::fromUtf8(TempDatabase::byKind(r.fileStatement, r.serverStatement));
    try {
        // Prepared and run on the engine itself, past the data layer, so the error is the engine's
        // as raised.
        con.engine().prepare(statement, ::Engine::Access::ReadWrite)->run();
        FAIL() << "ran: " << statement.toStdString();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.kind(), r.kind) << e.what();
        // The error is raised for the data layer to word; its message so far holds only the
        // engine's words.
        EXPECT_TRUE(e.toBeWorded()) << e.what();
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(TempDatabase::byKind(r.fileWords, r.serverWords))))
            << e.what();
    }
    // The refused statement changed nothing: the one row is as inserted.
    EXPECT_EQ(db.records(QStringLiteral("Steekweoorden")), QStringList{QStringLiteral("a")});
}

// Traced: the insert gives every row an Id it already has; abs(-9223372036854775807 - 1) is the
// absolute value of the most negative 64-bit integer, which does not fit in one; on the server, Id
// - Id is 0, so the division fails.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EngineRefusal,
    ::testing::Values(Refusal{"AnIdTakenAlready",
                              "INSERT INTO Kampelorivandra_tab1 (Id) SELECT Id FROM Kampelorivandra_tab1",
                              "INSERT INTO Kampelorivandra_tab1 (Id) SELECT Id FROM Kampelorivandra_tab1",
                              EngineError::Kind::KeyTaken, "UNIQUE constraint failed", "duplicate key"},
                      Refusal{"AValueOutOfRange",
                              "UPDATE Kampelorivandra_tab1 SET Steekweoorden = abs(-9223372036854775807 - 1)",
                              "UPDATE Kampelorivandra_tab1 SET Steekweoorden = (1 / (Id - Id))::text",
                              EngineError::Kind::BadValue, "integer overflow", "division by zero"},
                      Refusal{"ATableNotThere", "DELETE FROM missing", "DELETE FROM missing",
                              EngineError::Kind::Rejected, "no such table", "does not exist"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Without keeping rows on failure, the refused reload gives the worded message of a Rejected error
// with the engine's words, and no rows are on show.
TEST_F(Engine, AQueryThatKeepsNoRowsShowsNoneAfterAFailure)
{
    db.insert({QStringLiteral("a"), {}, {}});
    query.reload({Statements::kFullTable});
    EXPECT_EQ(reloadError({QStringLiteral("SELECT * FROM missing")}),
              UserMessages::of(EngineError::fromEngine(EngineError::Kind::Rejected,
                                                       TempDatabase::byKind(QStringLiteral("no such table: missing"),
                                                                            QStringLiteral("relation \"missing\" does "
                                                                                           "not exist"))),
                               con));
    EXPECT_EQ(query.shownRows(), nullptr);
}

// The main table's cells as the database holds them, row by row in Id order:
// each cell's bytes in hexadecimal, NULL as "<NULL>", and on the file its kind.
std::vector<QStringList> storedCells(TempDatabase& db)
{
    // Each cell as the database stores it: NULL stays NULL, any other value goes through hexOf,
    // and on the file typeof adds its kind after each cell.
    QStringList columns;
    for (const char* field : {"Id", "Steekweoorden", "Aantek", "Stamp"}) {
        const QString name = QString::fromLatin1(field);
        // The number as the engine writes it in decimal digits.
        const QString text = name == QLatin1String("Id") ? QStringLiteral("CAST(Id AS TEXT)") : name;
        columns << QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE %2 END").arg(name, db.hexOf(text));
        if (db.kind() == TempDatabase::Kind::File)
            columns << QStringLiteral("typeof(%1)").arg(name);
    }
    // One row of texts per record, in Id order, as the grid's full table lists them.
    return db.rows(QStringLiteral("SELECT %1 FROM Kampelorivandra_tab1 ORDER BY Id").arg(columns.join(u',')));
}

// The same of the grid query's result, as the snapshot holds it.
std::vector<QStringList> snapshotCells(const Snapshot& s, bool withKinds)
{
    // Indexed by the number of the snapshot's kind, so their order must follow that kind's order
    // and their spelling must be typeof's.
    static const char* const kinds[] = {"text", "null", "blob", "integer", "real"};
    std::vector<QStringList> rows;
    for (int r = 0; r < s.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < s.columnCount(); ++c) {
            // The cell's bytes as the snapshot holds them, in upper-case hex like SQLite's hex();
            // a NULL cell is "<NULL>" whatever its bytes.
            const std::string_view bytes = s.utf8(r, c);
            row << (s.isNull(r, c)
                        ? QStringLiteral("<NULL>")
                        : QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toHex().toUpper()));
            // A kind follows each cell only on the file, where storedCells adds typeof.
            if (withKinds)
                row << QString::fromLatin1(kinds[int(s.kind(r, c))]);
        }
        rows.push_back(row);
    }
    return rows;
}

// A result of many blocks with values that survive no decoding and cells kept
// apart for their size reads back byte for byte, also after reloads that
// change, remove and add rows, which take over the blocks that did not change.
TEST_F(Engine, EveryCellOfALargeResultReadsBackExactlyAcrossReloads)
{
    // 3000 rows made alike on both engines, by a recursive WITH on the file and generate_series on
    // the server; each Aantek holds a CR LF between its two parts.
    db.exec(TempDatabase::byKind(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) "
                       "SELECT 'offerte ' || (i * 7919 % 100000), 'G:\\Archief\\doc_' || i || '.pdf' || char(13, 10) "
                       "|| 'https://example.org/doc/' || (i * 104729 % 1000000), '20240101_' || printf('%06d', i) "
                       "FROM n"),
        QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) "
                       "SELECT 'offerte ' || (i * 7919 % 100000), 'G:\\Archief\\doc_' || i || '.pdf' || chr(13) || "
                       "chr(10) || 'https://example.org/doc/' || (i * 104729 % 1000000), '20240101_' || "
                       "lpad(i::text, 6, '0') FROM generate_series(1, 3000) i")));
    // Then four rows of values on the edge: very long ones of 100000 and 300000 characters, empty
    // ones and NULLs, and on the file numbers and a blob in text columns.
    db.exec(TempDatabase::byKind(
        QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) VALUES "
                       "(CAST(X'61FF62' AS TEXT), CAST(X'610062' AS TEXT), X'00FF10'), "
                       "(CAST(X'EFBBBF6B' AS TEXT), printf('%.*c', 100000, 'x'), 7), "
                       "(NULL, '', 7.5), (X'', printf('%.*c', 300000, 'y') || CAST(X'FF' AS TEXT), NULL)"),
        QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) VALUES "
                       "(chr(65279) || 'k', 'a' || chr(8232) || 'b', chr(13)), "
                       "('Müller', repeat('x', 100000), '7'), (NULL, '', '7.5'), ('', repeat('y', 300000), NULL)")));
    // Kinds are compared only on the file: typeof is SQLite's.
    const bool withKinds = db.kind() == TempDatabase::Kind::File;
    // Reloads the full table and compares every row, cell by cell, with what the database holds;
    // after names the step in a failure.
    const auto expectExact = [&](const char* after) {
        query.reload({Statements::kFullTable});
        const std::vector<QStringList> stored = storedCells(db);
        const std::vector<QStringList> held = snapshotCells(*query.snapshot(), withKinds);
        ASSERT_EQ(held.size(), stored.size()) << after;
        for (size_t r = 0; r < stored.size(); ++r)
            ASSERT_EQ(held[r], stored[r]) << "row " << r << " " << after;
    };
    expectExact("the first load");
    // A reload of rows that did not change must read back alike.
    expectExact("a reload of the same rows");
    // Row 1500 grows in the middle of the result, so what follows it moves.
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = Aantek || ' and more' WHERE Id = 1500"));
    expectExact("a row grew");
    db.exec(QStringLiteral("DELETE FROM Kampelorivandra_tab1 WHERE Id = 1"));
    expectExact("the first row was deleted");
    // A value becomes NULL, and a new row comes at the end.
    db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Stamp = NULL WHERE Id = 2000"));
    db.insert({QStringLiteral("new"), QStringLiteral("row"), {}});
    expectExact("a value became NULL and a row was added");
}

// Values of 40 MB, as a filter computes them or another tool stored them,
// with the most that one result may hold set to 100 MiB: the third row is
// refused, the read stops with a message naming the limit, and the grid goes
// on showing what it showed: the records from before, or the rows already
// shown of a read in steps.
struct HugeValueCase {
    const char* name;
    // True when the table itself holds the huge value; false when the filter's statement computes
    // it.
    bool stored;  // in the table, loaded whole; else computed by a filter
    // True when rows are loaded step by step, so some are on show before the read ends.
    bool inSteps; // one row a step, the rest read at once as a count does
};

void PrintTo(const HugeValueCase& c, std::ostream* os)
{
    *os << c.name;
}

// The Engine fixture with one HugeValueCase a test.
class HugeValues : public Engine, public ::testing::WithParamInterface<HugeValueCase> { };

TEST_P(HugeValues, TheReadStopsAtTheLimitAndTheGridKeepsWhatItShowed)
{
    for (const char* keywords : {"a", "b", "c"})
        db.insert({QString::fromLatin1(keywords), {}, {}});
    query.setKeepsRowsOnFailure(true);
    // 100 MiB is 104857600 bytes: two values of 40000000 bytes (80000000) fit, the third makes
    // 120000000 and passes the limit.
    query.setResultLimit(size_t(100) << 20);
    if (GetParam().inSteps) {
        query.setLoadsInSteps(true);
        // Loading in steps, so the rows of a read are shown as they come.
        query.setLoadSteps(1, 1);
    }
    query.reload({Statements::kFullTable});
    // All three rows are loaded before the copy of what is shown is taken.
    query.finishLoading();
    const std::vector<QStringList> before = snapshotCells(*query.snapshot(), false);
    ASSERT_EQ(before.size(), 3U);

    // A value of 40000000 bytes in each engine's words: zeroblob on the file, repeat on the
    // server.
    const QString huge
        = TempDatabase::byKind(QStringLiteral("zeroblob(40000000)"), QStringLiteral("repeat('x', 40000000)"));
    QStringList lines{Statements::kFullTable};
    // The stored value is reloaded as the program's own full table, with full access; the computed
    // one comes as a typed filter, with reading access only.
    if (GetParam().stored)
        db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Aantek = %1").arg(huge));
    else
        lines = {QStringLiteral("SELECT Id, Steekweoorden, %1 AS Aantek, Stamp FROM Kampelorivandra_tab1 ORDER BY Id")
                     .arg(huge)};
    QString error;
    try {
        query.reload(lines, GetParam().stored ? ::Engine::Access::ReadWrite : ::Engine::Access::ReadOnly);
        query.finishLoading();
    } catch (const EngineError& e) {
        // The error is of the kind for a result that passes the limit.
        EXPECT_EQ(e.kind(), EngineError::Kind::TooLarge);
        error = e.message();
    }
    EXPECT_TRUE(error.startsWith(QStringLiteral("The records found take more than 100 MiB of memory, the most that "
                                                "one list may take")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("still shows the records"))) << error.toStdString();
    EXPECT_FALSE(query.active());
    ASSERT_NE(query.shownRows(), nullptr);
    const Snapshot& shown = *query.shownRows();
    // Read at once, the read ends before any new row is shown: the grid shows exactly the three
    // rows from before.
    if (!GetParam().inSteps) {
        EXPECT_EQ(snapshotCells(shown, false), before);
        return;
    }
    // Two rows of 40 MB fit, and were shown as they came.
    ASSERT_EQ(shown.rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(shown.utf8(r, 2).size(), size_t(40000000));
    EXPECT_EQ(shown.text(0, 1), QStringLiteral("a"));
    EXPECT_EQ(shown.text(1, 1), QStringLiteral("b"));
}

INSTANTIATE_TEST_SUITE_P(Reads, HugeValues,
                         ::testing::Values(HugeValueCase{"AFilter", false, false},
                                           HugeValueCase{"AFilterInSteps", false, true},
                                           HugeValueCase{"TheStoredTable", true, false},
                                           HugeValueCase{"TheStoredTableInSteps", true, true}),
                         [](const ::testing::TestParamInfo<HugeValueCase>& i) { return std::string(i.param.name); });

// SQLite running out of memory while the rows are read (here making a
// zeroblob's bytes past its memory limit) ends the read with the program's
// sentence for memory running out, not the engine's bare "out of memory",
// and the grid keeps what it showed.
TEST_F(Engine, AReadThatRunsOutOfMemorySaysSoAndTheGridKeepsWhatItShowed)
{
    // Only SQLite has a heap limit to set; the server case is skipped.
    if (db.kind() != TempDatabase::Kind::File)
        GTEST_SKIP() << "SQLite's own memory limit";
    db.insert({QStringLiteral("a"), {}, {}});
    query.setKeepsRowsOnFailure(true);
    query.reload({Statements::kFullTable});
    const std::vector<QStringList> before = snapshotCells(*query.snapshot(), false);

    // The limit holds for every SQLite connection of the process: set back
    // whatever the outcome.
    const sqlite3_int64 heapLimit = sqlite3_hard_heap_limit64(-1);
    // 32 MiB, that is 33554432 bytes.
    constexpr sqlite3_int64 kLimit = sqlite3_int64(32) << 20;
    sqlite3_hard_heap_limit64(kLimit);
    std::optional<EngineError> error;
    try {
        // The zeroblob of twice the limit, 64 MiB, costs nothing until its bytes are made while
        // the row is read, which passes the limit.
        query.reload({QStringLiteral("SELECT Id, Steekweoorden, zeroblob(%1) AS Aantek, Stamp FROM "
                                     "Kampelorivandra_tab1")
                          .arg(2 * kLimit)},
                     ::Engine::Access::ReadOnly);
    } catch (const EngineError& e) {
        error = e;
    }
    // The limit is set back before any check, so a failing ASSERT below cannot leave it on for
    // other tests.
    sqlite3_hard_heap_limit64(heapLimit);

    // Without an error, the size of the value read shows how far the read got.
    ASSERT_TRUE(error.has_value()) << "the value was read as " << query.snapshot()->utf8(0, 2).size() << " bytes";
    EXPECT_EQ(error->kind(), EngineError::Kind::OutOfMemory) << error->message().toStdString();
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("The computer ran out of memory while reading")))
        << error->message().toStdString();
    ASSERT_NE(query.shownRows(), nullptr);
    // The grid still shows the one row from before the failed read.
    EXPECT_EQ(snapshotCells(*query.shownRows(), false), before);
}

} // namespace
