// The filter session without any window: what a run of the memo's statement
// counts and shows, which statement counts it, what it refuses before
// anything runs, and what is left when the count or the grid's statement
// fails; on a database of five records that no case changes.

#include "session/FilterSession.h"
#include "data/Connection.h"
#include "data/FieldTable.h"
#include "data/Query.h"
#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "statements/FullTable.h"

#include "tests/support/FilterBuilder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDatabase.h"

#include <gtest/gtest.h>

#include <QDir>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using FilterBuilder::filter;
using Kind = FilterSession::Outcome::Kind;

const QString kSelect = QStringLiteral("SELECT * FROM Kampelorivandra_tab1");
const QString kCount = QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1");
const QString kAllRecords = QStringLiteral("SELECT * FROM Kampelorivandra_tab1 ORDER BY Id");

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Shown:
        return "Shown";
    case Kind::Refused:
        return "Refused";
    case Kind::CountFailed:
        return "CountFailed";
    case Kind::GridFailed:
        return "GridFailed";
    case Kind::Empty:
        return "Empty";
    case Kind::Incomplete:
        return "Incomplete";
    }
    return "?";
}

// One run: the filter the user composed, or, when edited holds a text, that
// text typed over the composed one.
struct MemoRun {
    FilterStatements::Filter composed;
    std::optional<QString> edited = std::nullopt;
};

class FilterRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        FilterBuilder::fillFiveRecords(db);
        db.connect(con);
        fields.fill();
        recordsBefore = db.rows(kAllRecords);
    }

    // Fresh queries and session for a case, the grid showing the whole table
    // as after start-up.
    void begin()
    {
        session.reset();
        grid.emplace(con);
        side.emplace(con);
        grid->reload({Statements::kFullTable});
        session.emplace(con, *grid, *side, fields);
    }

    // Composes run's filter, puts the memo's text together as the user left
    // it, and executes it. Returns the outcome; memo receives the memo's lines.
    FilterSession::Outcome execute(const MemoRun& run, QStringList& memo)
    {
        const QStringList composed = session->compose(run.composed);
        const QString text = run.edited ? *run.edited : composed.join(u'\n');
        memo = FilterStatements::memoLines(text);
        return session->execute(text);
    }

    // The grid's rows as "Id|Steekweoorden" texts.
    QStringList gridRows()
    {
        QStringList out;
        for (int r = 0; r < grid->recordCount(); ++r) {
            grid->setRecNo(r);
            out << grid->fieldByName(QStringLiteral("Id")) + u'|' + grid->fieldByName(QStringLiteral("Steekweoorden"));
        }
        return out;
    }

    // Fails the case when the records changed.
    void expectRecordsUnchanged() { EXPECT_EQ(db.rows(kAllRecords), recordsBefore); }

    TempDatabase db;
    Connection con;
    FieldTable fields;
    std::optional<Query> grid;
    std::optional<Query> side;
    std::optional<FilterSession> session;
    std::vector<QStringList> recordsBefore;
};

// Grid rows sorted over a column where record 5 holds NULL, as the file sorts
// them: NULL below every text. The server sorts NULL above every text, so
// there record 5 stands at the other end.
QStringList withNullRecordSorted(QStringList fileOrder)
{
    if (TempDatabase::kindUnderTest() == TempDatabase::Kind::Server) {
        if (fileOrder.last() == QLatin1String("5|"))
            fileOrder.move(fileOrder.size() - 1, 0);
        else if (fileOrder.first() == QLatin1String("5|"))
            fileOrder.move(0, fileOrder.size() - 1);
    }
    return fileOrder;
}

struct ShownCase {
    const char* name;
    MemoRun run;
    QString count;
    QStringList rows;
};

TEST_F(FilterRun, CountsTheMatchesAndShowsThemInTheGrid)
{
    const std::vector<ShownCase> cases{
        {"worked example",
         {filter({{1, "", "Steekweoorden", "Like", "oak"},
                  {2, "And", "Id", "Greater than or equal", "2"},
                  {5, "Or", "Aantek", "Like", "can't"}},
                 {{1, "Stamp", "Desc"}})},
         "2",
         {"2|pine", "3|BORDERS of oak"}},
        {"nothing chosen: every record",
         {filter({})},
         "5",
         {"1|oak table", "2|pine", "3|BORDERS of oak", "4|birch", "5|"}},
        {"only a sort row: every record, sorted",
         {filter({}, {{1, "Stamp", "Desc"}})},
         "5",
         withNullRecordSorted({"2|pine", "3|BORDERS of oak", "1|oak table", "4|birch", "5|"})},
        {"two sort keys",
         {filter({{1, "", "Id", "Greater than", "1"}}, {{1, "Stamp", "Asc"}, {2, "Id", "Desc"}})},
         "4",
         withNullRecordSorted({"5|", "4|birch", "3|BORDERS of oak", "2|pine"})},
        {"value holding ORDER is counted",
         {filter({{1, "", "Steekweoorden", "Like", "BORDERS"}, {2, "Or", "Steekweoorden", "Equal", "pine"}},
                 {{1, "Id", "Desc"}})},
         "2",
         {"3|BORDERS of oak", "2|pine"}},
        {"conditions without sort rows",
         {filter({{1, "", "Aantek", "Not like", "oak"}})},
         "2",
         {"1|oak table", "2|pine"}},
        {"edited memo with its own sort clause",
         {filter({}), "SELECT * FROM Kampelorivandra_tab1\nWHERE Steekweoorden like '%o%'\nORDER BY Id Desc"},
         "2",
         {"3|BORDERS of oak", "1|oak table"}},
        {"edited first line: the grid runs it",
         {filter({{1, "", "Id", "Smaller", "3"}}),
          "SELECT Id, Steekweoorden FROM Kampelorivandra_tab1\nWHERE (\nId < 3\n)\n;"},
         "2",
         {"1|oak table", "2|pine"}},
        {"order by in small letters stays in the count",
         {filter({}), "SELECT * FROM Kampelorivandra_tab1\nWHERE Id < 4\norder by Id Desc\n;\n"},
         "3",
         {"3|BORDERS of oak", "2|pine", "1|oak table"}},
        {"statement typed on one line: the count is the grid's",
         {filter({}), "SELECT * FROM Kampelorivandra_tab1 WHERE Id < 5"},
         "4",
         {"1|oak table", "2|pine", "3|BORDERS of oak", "4|birch"}},
        {"limit typed after the conditions",
         {filter({{1, "", "Id", "Greater than", "1"}}),
          "SELECT * FROM Kampelorivandra_tab1\nWHERE (\nId > 1\n)\nORDER BY Id\nLIMIT 2\n;"},
         "2",
         {"2|pine", "3|BORDERS of oak"}},
        {"union of two selects",
         {filter({}),
          "SELECT * FROM Kampelorivandra_tab1 WHERE Id = 1\nUNION\nSELECT * FROM "
          "Kampelorivandra_tab1 WHERE Id = 4\n;"},
         "2",
         {"1|oak table", "4|birch"}},
        {"with clause and subquery",
         {filter({}),
          "WITH oaks AS (SELECT Id FROM Kampelorivandra_tab1 WHERE Steekweoorden like '%oak%')\n"
          "SELECT * FROM Kampelorivandra_tab1 WHERE Id IN (SELECT Id FROM oaks)\n;"},
         "2",
         {"1|oak table", "3|BORDERS of oak"}},
        {"non-breaking blank in a value is not made a blank",
         {filter({}),
          QStringLiteral("SELECT * FROM Kampelorivandra_tab1\nWHERE Steekweoorden = 'oak") + QChar(0xA0)
              + QStringLiteral("table'\n;")},
         "0",
         {}},
        {"lines broken by CR LF as typed",
         {filter({}), "SELECT * FROM Kampelorivandra_tab1\r\nWHERE Id = 2\r\n;\r\n"},
         "1",
         {"2|pine"}},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        QStringList memo;
        const FilterSession::Outcome outcome = execute(c.run, memo);
        EXPECT_EQ(outcome, (FilterSession::Outcome{Kind::Shown, c.count, {}, {}}))
            << kindName(outcome.kind) << ": " << outcome.message.toStdString();
        EXPECT_EQ(gridRows(), c.rows);
        EXPECT_EQ(grid->sqlLines(), memo);
        EXPECT_TRUE(grid->active());
        EXPECT_TRUE(grid->readOnly());
        // A composed statement is counted by its conditions, anything the user
        // wrote by counting the statement itself.
        EXPECT_EQ(side->sqlLines(),
                  c.run.edited ? FilterStatements::countingStatement(memo) : FilterStatements::countStatement(memo));
        EXPECT_TRUE(side->active());
    }
    expectRecordsUnchanged();
}

TEST_F(FilterRun, TheComposedLinesRunAgainAreStillCountedByTheirConditions)
{
    begin();
    QStringList memo;
    const MemoRun run{filter({{1, "", "Steekweoorden", "Like", "oak"}}, {{1, "Id", "Desc"}})};
    EXPECT_EQ(execute(run, memo).count, QStringLiteral("2"));
    db.insert({QStringLiteral("oak again"), {}, {}});
    const FilterSession::Outcome again = session->execute(memo.join(u'\n'));
    EXPECT_EQ(again, (FilterSession::Outcome{Kind::Shown, QStringLiteral("3"), {}, {}}));
    EXPECT_EQ(side->sqlLines(), (QStringList{kCount, "WHERE (", "Steekweoorden like '%oak%'", ")", ";"}));
    EXPECT_EQ(gridRows(), (QStringList{"6|oak again", "3|BORDERS of oak", "1|oak table"}));

    // Composing anew forgets the earlier lines: typed in again, they count as
    // a statement the user wrote.
    session->compose(filter({}));
    EXPECT_EQ(session->countFor(memo), FilterStatements::countingStatement(memo));
}

struct FailedCase {
    const char* name;
    MemoRun run;
    QString error;
};

TEST_F(FilterRun, AFailedCountLeavesTheGridAsItWas)
{
    const std::vector<FailedCase> cases{
        {"broken condition typed",
         {filter({}), "SELECT * FROM Kampelorivandra_tab1\nWHERE (\nSteekweoorden like\n)\n;"},
         "syntax error"},
        {"like on Id typed by hand",
         {filter({}), "SELECT * FROM Kampelorivandra_tab1\nWHERE (\nId like %5%\n)\n;"},
         "syntax error"},
        {"unknown column",
         {filter({}), "SELECT * FROM Kampelorivandra_tab1\nWHERE Nope = 1\n;"},
         TempDatabase::byKind(QStringLiteral("no such column: Nope"),
                              QStringLiteral("column \"nope\" does not exist"))},
        {"first line broken",
         {filter({}), "SELEKT * FROM Kampelorivandra_tab1\nWHERE (\nId > 2\n)\n;"},
         "syntax error"},
    };
    for (const FailedCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        const QStringList gridRowsBefore = gridRows();
        QStringList memo;
        const FilterSession::Outcome outcome = execute(c.run, memo);
        EXPECT_EQ(outcome.kind, Kind::CountFailed) << kindName(outcome.kind);
        EXPECT_TRUE(outcome.message.contains(c.error)) << outcome.message.toStdString();
        EXPECT_FALSE(outcome.counted());
        EXPECT_EQ(outcome.count, QString());
        // The side query holds the failed count; the grid query its earlier statement and rows.
        EXPECT_EQ(side->sqlLines(), session->countFor(memo));
        EXPECT_FALSE(side->active());
        EXPECT_EQ(grid->sqlLines(), QStringList{Statements::kFullTable});
        EXPECT_TRUE(grid->active());
        EXPECT_EQ(gridRows(), gridRowsBefore);
    }
    expectRecordsUnchanged();
}

struct GridFailedCase {
    const char* name;
    std::optional<FilterStatements::Filter> composed; // none: SQL SHOW never pressed
    QString memo;                                     // what the memo holds when run; null for the composed lines
    QString count;
    QString error;
};

TEST_F(FilterRun, AFailedGridStatementKeepsTheCountAndLeavesTheGridClosed)
{
    const std::vector<GridFailedCase> cases{
        {"sort field the table lacks: counted without the sort clause",
         filter({{1, "", "Id", "Greater than", "3"}}, {{1, "Nope", "Asc"}}), QString(), "2",
         TempDatabase::byKind(QStringLiteral("no such column: Nope"),
                              QStringLiteral("column \"nope\" does not exist"))},
    };
    for (const GridFailedCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        QString memo = c.memo;
        if (c.composed)
            memo = session->compose(*c.composed).join(u'\n');
        const FilterSession::Outcome outcome = session->execute(memo);
        EXPECT_EQ(outcome.kind, Kind::GridFailed) << kindName(outcome.kind);
        EXPECT_TRUE(outcome.counted());
        EXPECT_EQ(outcome.count, c.count);
        EXPECT_TRUE(outcome.message.contains(c.error)) << outcome.message.toStdString();
        EXPECT_TRUE(side->active());
        EXPECT_FALSE(grid->active());
        EXPECT_EQ(grid->sqlLines(), FilterStatements::memoLines(memo));
        // Held to reading also when the browser runs it again.
        EXPECT_TRUE(grid->readOnly());
    }
    expectRecordsUnchanged();
}

struct RefusedCase {
    const char* name;
    QString memo;
    Kind kind = Kind::Refused;
    QString error = Engine::readOnlyRefusal();
};

// A run shows records and changes nothing: a statement that could change the
// database or write a file is refused before anything runs.
TEST_F(FilterRun, StatementsThatCouldWriteAreRefusedBeforeAnythingRuns)
{
    std::vector<RefusedCase> cases{
        {"delete", "DELETE FROM Kampelorivandra_tab1"},
        // Two statements: refused as such before either runs.
        {"delete after a select line",
         "SELECT * FROM Kampelorivandra_tab1\nWHERE Id > 0;\nDELETE FROM Kampelorivandra_tab1", Kind::CountFailed,
         "syntax error"},
        {"update", "UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'x'"},
        {"insert", "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('x')"},
        {"drop table", "DROP TABLE Kampelorivandra_tab1"},
        {"create table", "CREATE TABLE other (x integer)"},
        // What writes a file or changes the connection, in each engine's words.
        {"vacuum into a file",
         TempDatabase::byKind(QStringLiteral("VACUUM INTO 'copy.mdb'"),
                              QStringLiteral("COPY Kampelorivandra_tab1 TO STDOUT"))},
        {"attach a new file",
         TempDatabase::byKind(QStringLiteral("ATTACH DATABASE 'other.mdb' AS other"),
                              QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"))},
        {"pragma that writes",
         TempDatabase::byKind(QStringLiteral("PRAGMA user_version = 5"),
                              QStringLiteral("SET standard_conforming_strings = off"))},
        {"begin a transaction", TempDatabase::byKind(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("BEGIN"))},
        {"with clause that deletes",
         "WITH x AS (SELECT 1) DELETE FROM Kampelorivandra_tab1 WHERE Id IN (SELECT * FROM x)"},
        {"insert returning rows", "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('x') RETURNING Id"},
    };
    if (TempDatabase::kindUnderTest() == TempDatabase::Kind::File) {
        // A PRAGMA acts while it is prepared, also one that shows a row or
        // stands before another statement: refused, naming it, before it acts.
        const auto pragma = [](const char* name) {
            return Engine::readOnlyRefusal(QStringLiteral("PRAGMA ") + QString::fromLatin1(name));
        };
        cases.push_back({"pragma that locks other copies out", "PRAGMA locking_mode=EXCLUSIVE", Kind::Refused,
                         pragma("locking_mode")});
        cases.push_back({"pragma that shows a row", "PRAGMA busy_timeout=0", Kind::Refused, pragma("busy_timeout")});
        cases.push_back({"pragma before a select", "PRAGMA case_sensitive_like=1;\nSELECT * FROM Kampelorivandra_tab1",
                         Kind::Refused, pragma("case_sensitive_like")});
        cases.push_back({"explained pragma", "EXPLAIN PRAGMA synchronous=OFF", Kind::Refused, pragma("synchronous")});
        cases.push_back({"function that loads code", "SELECT load_extension('libother.so')", Kind::Refused,
                         Engine::readOnlyRefusal(QStringLiteral("the function load_extension"))});
    }
    if (TempDatabase::kindUnderTest() == TempDatabase::Kind::Server) {
        cases.push_back({"select that locks rows", "SELECT * FROM Kampelorivandra_tab1 FOR UPDATE"});
        cases.push_back({"with clause that deletes and shows",
                         "WITH d AS (DELETE FROM Kampelorivandra_tab1 RETURNING Id) SELECT * FROM d"});
    }
    const auto schemaBefore = db.schema();
    const QStringList filesBefore = QDir(db.folder()).entryList(QDir::Files);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        const QStringList gridRowsBefore = gridRows();
        const FilterSession::Outcome outcome = session->execute(c.memo);
        EXPECT_EQ(outcome.kind, c.kind) << kindName(outcome.kind);
        EXPECT_TRUE(outcome.message.contains(c.error)) << outcome.message.toStdString();
        EXPECT_EQ(outcome.count, QString());
        if (c.kind == Kind::Refused) {
            EXPECT_EQ(side->sqlLines(), QStringList()); // nothing ran, not even the count
        }
        EXPECT_EQ(grid->sqlLines(), QStringList{Statements::kFullTable});
        EXPECT_EQ(gridRows(), gridRowsBefore);
        expectRecordsUnchanged();
        EXPECT_EQ(db.schema(), schemaBefore);
        EXPECT_EQ(QDir(db.folder()).entryList(QDir::Files), filesBefore);
    }
}

TEST_F(FilterRun, TheGridQueryKeepsOnlyReadingWhenItsStatementRunsAgain)
{
    begin();
    EXPECT_EQ(session->execute(kSelect).kind, Kind::Shown);
    ASSERT_TRUE(grid->readOnly());
    grid->close();
    grid->clearSql();
    grid->addSql(QStringLiteral("DELETE FROM Kampelorivandra_tab1"));
    try {
        grid->execute();
        ADD_FAILURE() << "the delete ran";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.message(),
                  Engine::readOnlyRefusal(
                      TempDatabase::byKind(QStringLiteral("DELETE FROM Kampelorivandra_tab1"), QString())));
    }
    expectRecordsUnchanged();
}

// A statement that reads without end: its count never gives its row.
const QString kEndless
    = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS Id FROM c");

struct EndedCase {
    const char* name;
    bool stopped;   // stopped from the wait, else ended at the time limit
    QString prefix; // how the message begins
};

// A run that does not end by itself is ended, at the time limit or by a stop
// from its wait; the count fails, and the grid keeps its statement and rows.
TEST_F(FilterRun, AnEndlessRunIsEndedAndTheGridKeepsItsRecords)
{
    using namespace std::chrono_literals;
    const std::vector<EndedCase> cases{
        {"at the time limit", false, QStringLiteral("The statement ran longer than 0.3 seconds")},
        {"by a stop", true, QStringLiteral("The statement was stopped before it ended")},
    };
    for (const EndedCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        // A stop would not come in time if the limit ended the run first.
        con.engine().setReadOnlyTimeLimit(c.stopped ? 60s : 300ms);
        const QStringList gridRowsBefore = gridRows();
        int waits = 0;
        bool runningInWait = false;
        const FilterSession::Outcome outcome = session->execute(kEndless, [&] {
            runningInWait = session->running();
            if (++waits == 2 && c.stopped)
                session->stop();
        });
        EXPECT_EQ(outcome.kind, Kind::CountFailed) << kindName(outcome.kind);
        EXPECT_TRUE(outcome.message.startsWith(c.prefix)) << outcome.message.toStdString();
        if (c.stopped) {
            EXPECT_TRUE(outcome.message.contains(TempDatabase::byKind(
                QStringLiteral("interrupted"), QStringLiteral("canceling statement due to user request"))))
                << outcome.message.toStdString();
        }
        EXPECT_GE(waits, 2) << "the run did not wait while its statement ran";
        EXPECT_TRUE(runningInWait);
        EXPECT_FALSE(session->running());
        EXPECT_EQ(grid->sqlLines(), QStringList{Statements::kFullTable});
        EXPECT_TRUE(grid->active());
        EXPECT_EQ(gridRows(), gridRowsBefore);
        // The next run is one of its own, with a budget of its own.
        EXPECT_EQ(session->execute(kSelect).kind, Kind::Shown);
        EXPECT_EQ(gridRows(), gridRowsBefore);
    }
    expectRecordsUnchanged();
}

// The run's statements share one budget: a count and a grid statement that
// each fit in the limit, but not both, end in the grid's failure. The server
// sleeps to order; a file has no such function.
TEST_F(FilterRun, TheCountAndTheGridShareOneBudget)
{
    using namespace std::chrono_literals;
    if (TempDatabase::kindUnderTest() != TempDatabase::Kind::Server)
        GTEST_SKIP() << "a file's statements cannot sleep";
    begin();
    con.engine().setReadOnlyTimeLimit(1500ms);
    const QString slow = QStringLiteral("SELECT k.* FROM Kampelorivandra_tab1 AS k, pg_sleep(1.0) AS s");
    const FilterSession::Outcome outcome = session->execute(slow);
    EXPECT_EQ(outcome.kind, Kind::GridFailed) << kindName(outcome.kind) << ": " << outcome.message.toStdString();
    EXPECT_EQ(outcome.count, QStringLiteral("5"));
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("The statement ran longer than 1.5 seconds")))
        << outcome.message.toStdString();
    EXPECT_FALSE(grid->active());

    // Each alone fits.
    con.engine().setReadOnlyTimeLimit(1200ms);
    grid->reload(QStringList{slow}, Engine::Access::ReadOnly);
    EXPECT_EQ(grid->recordCount(), 5);
    expectRecordsUnchanged();
}

} // namespace

namespace {

const std::vector<QString> kFieldNames{"Id", "Steekweoorden", "Aantek", "Stamp"};

// What the user set in row 1 for one case: field, comparison label, value.
QString describeRow(const QString& field, const QString& label, const QString& value)
{
    return field + u'|' + label + u'|' + value;
}

} // namespace

// Every comparison, none chosen included, on every field, with an empty and a
// non-empty value: either the statement runs, or the row is named and nothing
// runs. No case reaches the engine's error.
TEST_F(FilterRun, EveryComparisonOnEveryFieldRunsOrIsNamed)
{
    // The cases that cannot run: a field without a comparison, a null test
    // followed by a value (a text's value is quoted even when empty), a
    // pattern on the number field Id, and an empty number.
    QStringList named;
    for (const QString& field : kFieldNames) {
        named << describeRow(field, "", "") << describeRow(field, "", "5");
        for (const char* label : {"Is null", "Is not null"}) {
            if (field != QLatin1String("Id"))
                named << describeRow(field, label, "");
            named << describeRow(field, label, "5");
        }
    }
    for (const char* label : {"Like", "Not like"})
        named << describeRow("Id", label, "") << describeRow("Id", label, "5");
    for (const char* label :
         {"Equal", "Not equal", "Greater than", "Greater than or equal", "Smaller", "Smaller or equal"})
        named << describeRow("Id", label, "");

    QStringList seenNamed;
    int ran = 0;
    for (const QString& field : kFieldNames) {
        for (const QString& item : FilterStatements::comparisonItems()) {
            const QString label = FilterStatements::labelOf(item);
            for (const QString& value : {QString(), QStringLiteral("5")}) {
                const QString c = describeRow(field, label, value);
                SCOPED_TRACE(c.toStdString());
                begin();
                const QStringList gridBefore = gridRows();
                QStringList memo;
                const FilterSession::Outcome outcome = execute({filter({{1, "", field, label, value}})}, memo);
                if (outcome.kind == Kind::Incomplete) {
                    seenNamed << c;
                    EXPECT_TRUE(outcome.message.contains(QStringLiteral("\nRow 1: "))) << outcome.message.toStdString();
                    EXPECT_EQ(grid->sqlLines(), QStringList{Statements::kFullTable});
                    EXPECT_EQ(gridRows(), gridBefore);
                    EXPECT_TRUE(side->sqlLines().isEmpty());
                } else {
                    ++ran;
                    EXPECT_EQ(outcome.kind, Kind::Shown)
                        << kindName(outcome.kind) << ": " << outcome.message.toStdString();
                    EXPECT_EQ(grid->sqlLines(), memo);
                    EXPECT_EQ(outcome.count, QString::number(grid->recordCount()));
                }
            }
        }
    }
    seenNamed.sort();
    named.sort();
    EXPECT_EQ(seenNamed, named);
    EXPECT_GT(ran, 0);
    expectRecordsUnchanged();
}

struct NamedCase {
    const char* name;
    FilterStatements::Filter composed;
    QStringList sentences; // the message's lines naming the rows, in order
};

// A filter filled in part: each row whose lines cannot run is named with what
// to do, before anything runs, and the grid keeps what it shows.
TEST_F(FilterRun, RowsThatCannotRunAreNamedBeforeAnythingRuns)
{
    const std::vector<NamedCase> cases{
        {"null test on a text, empty value",
         filter({{1, "", "Id", "Greater than", "1"},
                 {2, "And", "Steekweoorden", "Like", "o"},
                 {3, "And", "Aantek", "Is null", ""}}),
         {"Row 3: 'Is null' takes no value; remove the quotes from the line Aantek is null '' in the memo, or "
          "choose another comparison."}},
        {"null test on a text, with a value",
         filter({{1, "", "Stamp", "Is not null", "x"}}),
         {"Row 1: 'Is not null' takes no value; remove the value and its quotes from the line Stamp is not null 'x' "
          "in the memo, or choose another comparison."}},
        {"null test on Id, with a value",
         filter({{1, "", "Id", "Is null", "3"}}),
         {"Row 1: 'Is null' takes no value; empty the value of row 1, or choose another comparison."}},
        {"connector with no condition before it",
         filter({{2, "And", "Steekweoorden", "Equal", "a"}}),
         {"Row 2: 'And' joins it to the condition before, but no row before it names a field; fill in row 1 first, "
          "or move this condition to row 1."}},
        {"conditions beginning after row 1 without a connector",
         filter({{3, "", "Steekweoorden", "Equal", "a"}}),
         {"Row 3: the conditions must begin in row 1, which names no field; move this condition to row 1."}},
        {"group opened by row 5 while row 1 is empty",
         filter({{5, "Or", "Aantek", "Equal", "a"}}),
         {"Row 5: its group's bracket closes a group that was never opened, because row 1 names no field; fill in "
          "row 1 first, or move this condition to row 1."}},
        {"condition with no connector before it",
         filter({{1, "", "Id", "Equal", "1"}, {2, "", "Id", "Equal", "2"}}),
         {"Row 2: nothing joins it to the condition before; choose And or Or in the connector list before row 2."}},
        {"field without a comparison",
         filter({{1, "", "Steekweoorden", "", "x"}}),
         {"Row 1: Steekweoorden has no comparison; choose one, such as Equal, or empty the field."}},
        {"like on Id",
         filter({{1, "", "Id", "Like", "5"}}),
         {"Row 1: 'Like' compares text, but Id holds numbers, whose values go without quotes (Id like %5%); "
          "choose another comparison, such as Equal."}},
        {"empty value on Id",
         filter({{1, "", "Id", "Smaller", ""}}),
         {"Row 1: Id holds numbers, and the value is empty; type a number, or choose 'Is null'."}},
        {"sort beginning after sort row 1",
         filter({{1, "", "Id", "Greater than", "1"}}, {{2, "Id", "Desc"}}),
         {"Sort row 2: the sort must begin in sort row 1, which names no field; move this sort to sort row 1."}},
        {"several rows at once, in row order",
         filter({{2, "Or", "Id", "Not like", "1"}, {4, "", "Aantek", "Equal", "a"}, {9, "And", "Stamp", "", ""}},
                {{3, "Stamp", "Asc"}}),
         {QStringLiteral("Row 2: 'Or' joins it to the condition before, but no row before it names a field; fill "
                         "in row 1 first, or move this condition to row 1."),
          QStringLiteral("Row 2: 'Not like' compares text, but Id holds numbers, whose values go without quotes (Id "
                         "not like %1%); choose another comparison, such as Equal."),
          QStringLiteral("Row 4: nothing joins it to the condition before; choose And or Or in the connector list "
                         "before row 4."),
          QStringLiteral("Row 9: its group's bracket closes a group that was never opened, because row 1 names no "
                         "field; fill in row 1 first, or move this condition to row 1."),
          QStringLiteral("Row 9: Stamp has no comparison; choose one, such as Equal, or empty the field."),
          QStringLiteral("Sort row 3: the sort must begin in sort row 1, which names no field; move this sort to "
                         "sort row 1.")}},
    };
    for (const NamedCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        const QStringList gridBefore = gridRows();
        QStringList memo;
        const FilterSession::Outcome outcome = execute({c.composed}, memo);
        EXPECT_EQ(outcome.kind, Kind::Incomplete) << kindName(outcome.kind) << ": " << outcome.message.toStdString();
        const QStringList lines = outcome.message.split(u'\n');
        ASSERT_EQ(lines.size(), c.sentences.size() + 2) << outcome.message.toStdString();
        EXPECT_EQ(lines.mid(1, c.sentences.size()), c.sentences);
        EXPECT_TRUE(lines.last().contains(QStringLiteral("press SQL SHOW and then SQL EXECUTE")));
        EXPECT_FALSE(outcome.counted());
        EXPECT_TRUE(side->sqlLines().isEmpty());
        EXPECT_EQ(grid->sqlLines(), QStringList{Statements::kFullTable});
        EXPECT_TRUE(grid->active());
        EXPECT_EQ(gridRows(), gridBefore);
    }
    expectRecordsUnchanged();
}

// A memo that the user changed by hand runs as it stands, even where the
// composed lines would have been named.
TEST_F(FilterRun, AComposedMemoMendedByHandRunsAsItStands)
{
    begin();
    const QStringList composed = session->compose(filter({{1, "", "Aantek", "Is null", ""}}));
    ASSERT_EQ(composed, (QStringList{kSelect, "WHERE (", "Aantek is null ''", ")", ";"}));
    const FilterSession::Outcome outcome
        = session->execute(kSelect + QStringLiteral("\nWHERE (\nAantek is null\n)\n;"));
    EXPECT_EQ(outcome, (FilterSession::Outcome{Kind::Shown, QStringLiteral("2"), {}, {}}))
        << kindName(outcome.kind) << ": " << outcome.message.toStdString();
    EXPECT_EQ(gridRows(), (QStringList{"3|BORDERS of oak", "5|"}));
}

struct EmptyCase {
    const char* name;
    std::optional<FilterStatements::Filter> composed; // none: SQL SHOW never pressed
    QString memo;
};

// An empty memo runs nothing: the user is told to compose the statement with
// SQL SHOW first, and the count and the grid stay as they were.
TEST_F(FilterRun, AnEmptyMemoRunsNothingAndSaysToComposeFirst)
{
    const std::vector<EmptyCase> cases{
        {"never composed", std::nullopt, ""},
        {"composed, then emptied by the user", filter({{1, "", "Id", "Equal", "1"}}), ""},
        {"only line breaks and blanks", std::nullopt, " \n\t\r\n"},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        const QStringList gridBefore = gridRows();
        if (c.composed)
            session->compose(*c.composed);
        const FilterSession::Outcome outcome = session->execute(c.memo);
        EXPECT_EQ(outcome.kind, Kind::Empty) << kindName(outcome.kind) << ": " << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.contains(QStringLiteral("Press SQL SHOW"))) << outcome.message.toStdString();
        EXPECT_FALSE(outcome.counted());
        EXPECT_TRUE(side->sqlLines().isEmpty());
        EXPECT_EQ(grid->sqlLines(), QStringList{Statements::kFullTable});
        EXPECT_TRUE(grid->active());
        EXPECT_EQ(gridRows(), gridBefore);
    }
}

struct NotUnderstoodCase {
    const char* name;
    QString memo;
    QString details; // the engine's own words, which follow the sentence
};

// A statement the user wrote that the engine does not understand: the user
// reads one plain sentence first and the engine's words below it, on either
// engine.
TEST_F(FilterRun, AStatementTheEngineDoesNotUnderstandIsToldInPlainWordsFirst)
{
    const std::vector<NotUnderstoodCase> cases{
        {"connector with nothing before it typed", "SELECT * FROM Kampelorivandra_tab1\nAnd\nSteekweoorden = 'a'\n;",
         TempDatabase::byKind(QStringLiteral("near \"And\": syntax error"),
                              QStringLiteral("syntax error at or near \"And\""))},
        {"unknown column", "SELECT * FROM Kampelorivandra_tab1\nWHERE Nope = 1\n;",
         TempDatabase::byKind(QStringLiteral("no such column: Nope"),
                              QStringLiteral("column \"nope\" does not exist"))},
    };
    const QString sentence = UserMessages::of(EngineError::fromEngine(EngineError::Kind::Rejected, {}), con);
    for (const NotUnderstoodCase& c : cases) {
        SCOPED_TRACE(c.name);
        begin();
        session->compose(filter({}));
        const FilterSession::Outcome outcome = session->execute(c.memo);
        EXPECT_EQ(outcome.kind, Kind::CountFailed) << kindName(outcome.kind);
        EXPECT_TRUE(outcome.message.startsWith(sentence)) << outcome.message.toStdString();
        const qsizetype details = outcome.message.indexOf(QStringLiteral("\n\nDetails: "));
        ASSERT_GT(details, 0) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.mid(details).contains(c.details)) << outcome.message.toStdString();
    }
}
