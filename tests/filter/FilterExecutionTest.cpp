// SQL EXECUTE driven through the browser's Filter button on a temporary
// database: the count statement, the match count, the grid, the closing of the
// window, the browser's re-execution, and what the user sees when a statement
// fails.

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "statements/FullTable.h"
#include "tests/filter/FilterDriving.h"
#include "tests/support/ProgramFixture.h"

#include <QDialog>
#include <QDir>
#include <QTest>

using namespace FilterDriving;

namespace {

const QString kSelect = QStringLiteral("SELECT * FROM Kampelorivandra_tab1");
const QString kCount = QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1");

// Five records: Ids 1 to 5.
void fillFixture(TempDatabase& db)
{
    db.insert({QStringLiteral("oak table"), QStringLiteral(""), QStringLiteral("20240101_000000")});
    db.insert({QStringLiteral("pine"), QStringLiteral("can't stop"), QStringLiteral("20240301_000000")});
    db.insert({QStringLiteral("BORDERS of oak"), {}, QStringLiteral("20240201_000000")});
    db.insert({QStringLiteral("birch"), QStringLiteral("oak leaf"), QStringLiteral("20231201_000000")});
    db.insert({{}, {}, {}});
}

Query& gridQuery()
{
    return *KampelorivandraDatF1->Qry1;
}

Query& sideQuery()
{
    return *KampelorivandraDatF1->Qry2;
}

void pressFilter()
{
    QTest::mouseClick(browser()->SpdBtnFilter, Qt::LeftButton);
}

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

} // namespace

class FilterExecutionTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    void countStatement_data()
    {
        QTest::addColumn<QStringList>("memo");
        QTest::addColumn<QStringList>("count");
        QTest::newRow("worked example: ORDER BY and what follows become ;")
            << QStringList{kSelect, "WHERE (", "Steekweoorden like '%oak%'", "And", "Id >= 10", ")",
                           "Or",    "(",       "Aantek like '%can''t%'",     ")",   "ORDER BY", "Stamp Desc",
                           ";"}
            << QStringList{kCount, "WHERE (", "Steekweoorden like '%oak%'", "And", "Id >= 10", ")",
                           "Or",   "(",       "Aantek like '%can''t%'",     ")",   ";"};
        QTest::newRow("nothing chosen") << QStringList{kSelect, ";"} << QStringList{kCount, ";"};
        QTest::newRow("only sort rows") << QStringList{kSelect, "ORDER BY", "Id Asc", ",Stamp Desc", ";"}
                                        << QStringList{kCount, ";"};
        QTest::newRow("no sort rows: every line, no further ;") << QStringList{kSelect, "WHERE (", "Id > 1", ")", ";"}
                                                                << QStringList{kCount, "WHERE (", "Id > 1", ")", ";"};
        QTest::newRow("ORDER in a value does not cut the statement") << QStringList{
            kSelect,   "WHERE (", "Steekweoorden like '%BORDERS%'", "Or", "Aantek = 'ORDER BY x'", ")", "ORDER BY",
            "Id Desc", ";"} << QStringList{kCount,
                                           "WHERE (",
                                           "Steekweoorden like '%BORDERS%'",
                                           "Or",
                                           "Aantek = 'ORDER BY x'",
                                           ")",
                                           ";"};
        QTest::newRow("ORDER BY typed after leading blanks")
            << QStringList{kSelect, "WHERE Id > 1", "   ORDER BY Id", ";"} << QStringList{kCount, "WHERE Id > 1", ";"};
        QTest::newRow("order by in small letters is not found") << QStringList{kSelect, "WHERE Id > 1", "order by Id"}
                                                                << QStringList{kCount, "WHERE Id > 1", "order by Id"};
        QTest::newRow("first line ignored whatever it holds")
            << QStringList{"SELECT Id FROM Kampelorivandra_tab1 ORDER BY Id", "WHERE Id > 1"}
            << QStringList{kCount, "WHERE Id > 1"};
        QTest::newRow("empty memo") << QStringList{} << QStringList{kCount};
        QTest::newRow("one-line memo") << QStringList{kSelect} << QStringList{kCount};
    }
    void countStatement()
    {
        QFETCH(QStringList, memo);
        QFETCH(QStringList, count);
        QCOMPARE(FilterStatements::countStatement(memo), count);
    }

    void memoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty text has no lines") << "" << QStringList{};
        QTest::newRow("one line") << "a" << QStringList{"a"};
        QTest::newRow("break at the end adds no line") << "a\nb\n" << QStringList{"a", "b"};
        QTest::newRow("a lone break is one empty line") << "\n" << QStringList{""};
        QTest::newRow("empty lines inside stay") << "a\n\nb" << QStringList{"a", "", "b"};
        QTest::newRow("CR LF and CR") << "a\r\nb\rc" << QStringList{"a", "b", "c"};
        QTest::newRow("paragraph separators of the edit") << QStringLiteral("a") + QChar(QChar::ParagraphSeparator)
                + QStringLiteral("b") + QChar(QChar::LineSeparator)
                + QStringLiteral("c") << QStringList{"a", "b", "c"};
        QTest::newRow("blanks kept") << " a \n b" << QStringList{" a ", " b"};
    }
    void memoLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(FilterStatements::memoLines(text), lines);
    }

    // The user picks and types (settings), presses SQL SHOW, may then replace the
    // memo's text (edited, unless null), and presses SQL EXECUTE.
    void sqlExecuteCountsAndShowsTheMatches_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("worked example") << QStringList{"CmbxVeld01=Steekweoorden",
                                                       "CmbxVerg01=Like",
                                                       "EdtWaarde01=oak",
                                                       "CmbxAndOr01=And",
                                                       "CmbxVeld02=Id",
                                                       "CmbxVerg02=Greater than or equal",
                                                       "EdtWaarde02=2",
                                                       "CmbxAndOr04=Or",
                                                       "CmbxVeld05=Aantek",
                                                       "CmbxVerg05=Like",
                                                       "EdtWaarde05=can't",
                                                       "CmbxSort1=Stamp",
                                                       "CmbAscDesc1=Desc"}
                                        << QString() << "2" << QStringList{"2|pine", "3|BORDERS of oak"};
        QTest::newRow("nothing chosen: every record")
            << QStringList{} << QString() << "5"
            << QStringList{"1|oak table", "2|pine", "3|BORDERS of oak", "4|birch", "5|"};
        QTest::newRow("only a sort row: every record, sorted")
            << QStringList{"CmbxSort1=Stamp", "CmbAscDesc1=Desc"} << QString() << "5"
            << withNullRecordSorted({"2|pine", "3|BORDERS of oak", "1|oak table", "4|birch", "5|"});
        QTest::newRow("two sort keys") << QStringList{"CmbxVeld01=Id",   "CmbxVerg01=Greater than", "EdtWaarde01=1",
                                                      "CmbxSort1=Stamp", "CmbAscDesc1=Asc",         "CmbxSort2=Id",
                                                      "CmbAscDesc2=Desc"}
                                       << QString() << "4"
                                       << withNullRecordSorted({"5|", "4|birch", "3|BORDERS of oak", "2|pine"});
        QTest::newRow("value holding ORDER is counted")
            << QStringList{"CmbxVeld01=Steekweoorden", "CmbxVerg01=Like",  "EdtWaarde01=BORDERS", "CmbxAndOr01=Or",
                           "CmbxVeld02=Steekweoorden", "CmbxVerg02=Equal", "EdtWaarde02=pine",    "CmbxSort1=Id",
                           "CmbAscDesc1=Desc"}
            << QString() << "2" << QStringList{"3|BORDERS of oak", "2|pine"};
        QTest::newRow("conditions without sort rows")
            << QStringList{"CmbxVeld01=Aantek", "CmbxVerg01=Not like", "EdtWaarde01=oak"} << QString() << "2"
            << QStringList{"1|oak table", "2|pine"};
        QTest::newRow("edited memo with its own sort clause")
            << QStringList{} << "SELECT * FROM Kampelorivandra_tab1\nWHERE Steekweoorden like '%o%'\nORDER BY Id Desc"
            << "2" << QStringList{"3|BORDERS of oak", "1|oak table"};
        QTest::newRow("edited first line: the count ignores it, the grid runs it")
            << QStringList{"CmbxVeld01=Id", "CmbxVerg01=Smaller", "EdtWaarde01=3"}
            << "SELECT Id, Steekweoorden FROM Kampelorivandra_tab1\nWHERE (\nId < 3\n)\n;"
            << "2" << QStringList{"1|oak table", "2|pine"};
        QTest::newRow("order by in small letters stays in the count")
            << QStringList{} << "SELECT * FROM Kampelorivandra_tab1\nWHERE Id < 4\norder by Id Desc\n;\n"
            << "3" << QStringList{"3|BORDERS of oak", "2|pine", "1|oak table"};
        QTest::newRow("statement typed on one line: the count is the grid's")
            << QStringList{} << "SELECT * FROM Kampelorivandra_tab1 WHERE Id < 5"
            << "4" << QStringList{"1|oak table", "2|pine", "3|BORDERS of oak", "4|birch"};
        QTest::newRow("limit typed after the conditions")
            << QStringList{"CmbxVeld01=Id", "CmbxVerg01=Greater than", "EdtWaarde01=1"}
            << "SELECT * FROM Kampelorivandra_tab1\nWHERE (\nId > 1\n)\nORDER BY Id\nLIMIT 2\n;"
            << "2" << QStringList{"2|pine", "3|BORDERS of oak"};
        QTest::newRow("union of two selects")
            << QStringList{}
            << "SELECT * FROM Kampelorivandra_tab1 WHERE Id = 1\nUNION\nSELECT * FROM "
               "Kampelorivandra_tab1 WHERE Id = 4\n;"
            << "2" << QStringList{"1|oak table", "4|birch"};
        QTest::newRow("with clause and subquery")
            << QStringList{}
            << "WITH oaks AS (SELECT Id FROM Kampelorivandra_tab1 WHERE Steekweoorden like '%oak%')\n"
               "SELECT * FROM Kampelorivandra_tab1 WHERE Id IN (SELECT Id FROM oaks)\n;"
            << "2" << QStringList{"1|oak table", "3|BORDERS of oak"};
        QTest::newRow("non-breaking blank in a value is not made a blank")
            << QStringList{}
            << QStringLiteral("SELECT * FROM Kampelorivandra_tab1\nWHERE Steekweoorden = 'oak") + QChar(0xA0)
                + QStringLiteral("table'\n;")
            << "0" << QStringList{};
    }
    void sqlExecuteCountsAndShowsTheMatches()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, edited);
        QFETCH(QString, count);
        QFETCH(QStringList, rows);
        if (TempDatabase::kindUnderTest() == TempDatabase::Kind::Server
            && QTest::currentDataTag() == QLatin1String("order by in small letters stays in the count"))
            QSKIP("the server refuses to sort a count by a column (Id must appear in GROUP BY)");
        TempDatabase db;
        fillFixture(db);
        ProgramFixture program(db);
        program.start();
        browser()->EdtZoek->setText(QStringLiteral("typed before"));

        QStringList memo;
        bool stillVisibleBeforeExecute = false;
        program.modal.push([&](QDialog* dialog) {
            QCOMPARE(dialog, static_cast<QDialog*>(filter()));
            const QString problems = apply(settings);
            QVERIFY2(problems.isEmpty(), qPrintable(problems));
            QTest::mouseClick(filter()->SpdBtnSqlTonen, Qt::LeftButton);
            memo = memoText();
            if (!edited.isNull()) {
                filter()->MemoSql->setPlainText(edited);
                memo = FilterStatements::memoLines(edited);
            }
            stillVisibleBeforeExecute = dialog->isVisible();
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(program.modal.shown(), 1);
        QVERIFY(stillVisibleBeforeExecute);
        QVERIFY(!filter()->isVisible());
        QCOMPARE(browser()->EdtAantFilt->text(), count);
        QCOMPARE(gridRows(), rows);
        QCOMPARE(browser()->EdtZoek->text(), QString());
        QCOMPARE(gridQuery().sqlLines(), memo);
        QVERIFY(gridQuery().active());
        // A composed statement is counted by its conditions, anything the user
        // wrote by counting the statement itself.
        QCOMPARE(sideQuery().sqlLines(),
                 edited.isNull() ? FilterStatements::countStatement(memo) : FilterStatements::countingStatement(memo));
        QVERIFY(sideQuery().active());
    }

    void aConditionWiderThanTheMemoStaysOneLine()
    {
        TempDatabase db;
        fillFixture(db);
        db.insert({QString(300, u'w'), {}, {}});
        ProgramFixture program(db);
        program.start();
        const QString line = QStringLiteral("Steekweoorden = '") + QString(300, u'w') + u'\'';
        program.modal.push([&](QDialog*) {
            QVERIFY(
                apply({"CmbxVeld01=Steekweoorden", "CmbxVerg01=Equal", "EdtWaarde01=" + QString(300, u'w')}).isEmpty());
            QTest::mouseClick(filter()->SpdBtnSqlTonen, Qt::LeftButton);
            QVERIFY(filter()->MemoSql->document()->lineCount() > filter()->MemoSql->document()->blockCount());
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
        });
        pressFilter();
        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QCOMPARE(gridQuery().sqlLines(), (QStringList{kSelect, "WHERE (", line, ")", ";"}));
        QCOMPARE(sideQuery().sqlLines(), (QStringList{kCount, "WHERE (", line, ")", ";"}));
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("1"));
        QCOMPARE(gridRows(), QStringList{"6|" + QString(300, u'w')});
    }

    void closingWithoutExecuteChangesNothing()
    {
        TempDatabase db;
        fillFixture(db);
        ProgramFixture program(db);
        program.start();
        browser()->EdtZoek->setText(QStringLiteral("oak"));
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        const QStringList searched = gridRows();
        const QStringList searchStatement = gridQuery().sqlLines();
        QCOMPARE(searched.size(), 3);
        browser()->EdtAantFilt->setText(QStringLiteral("42"));

        program.modal.push([](QDialog* dialog) {
            QVERIFY(apply({"CmbxVeld01=Id", "CmbxVerg01=Equal", "EdtWaarde01=1"}).isEmpty());
            QTest::mouseClick(filter()->SpdBtnSqlTonen, Qt::LeftButton);
            dialog->close();
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(gridRows(), searched);
        QCOMPARE(gridQuery().sqlLines(), searchStatement);
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
        QCOMPARE(browser()->EdtZoek->text(), QString());
    }

    void settingsStayAndExecuteWithoutShowRunsTheSameLines()
    {
        TempDatabase db;
        fillFixture(db);
        ProgramFixture program(db);
        program.start();
        const QStringList settings{"CmbxVeld01=Steekweoorden", "CmbxVerg01=Like", "EdtWaarde01=oak", "CmbxSort1=Id",
                                   "CmbAscDesc1=Desc"};
        QStringList composed;
        program.modal.push([&](QDialog*) {
            QVERIFY(apply(settings).isEmpty());
            QTest::mouseClick(filter()->SpdBtnSqlTonen, Qt::LeftButton);
            composed = memoText();
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
        });
        pressFilter();
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("2"));
        QCOMPARE(gridRows(), (QStringList{"3|BORDERS of oak", "1|oak table"}));

        db.insert({QStringLiteral("oak again"), {}, {}});
        program.modal.push([&](QDialog*) {
            QCOMPARE(filter()->CmbxVeld01->currentText(), QStringLiteral("Steekweoorden"));
            QCOMPARE(FilterStatements::operatorOf(filter()->CmbxVerg01->currentText()), QStringLiteral("like"));
            QCOMPARE(filter()->EdtWaarde01->text(), QStringLiteral("oak"));
            QCOMPARE(filter()->CmbAscDesc1->currentText(), QStringLiteral("Desc"));
            QCOMPARE(memoText(), composed);
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
        });
        pressFilter();
        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(program.modal.shown(), 2);
        QCOMPARE(gridQuery().sqlLines(), composed);
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("3"));
        QCOMPARE(gridRows(), (QStringList{"6|oak again", "3|BORDERS of oak", "1|oak table"}));
    }

    void countFailureChangesNothingElse_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("error");
        QTest::newRow("broken condition typed")
            << QStringList{} << "SELECT * FROM Kampelorivandra_tab1\nWHERE (\nSteekweoorden like\n)\n;"
            << "syntax error";
        QTest::newRow("like on Id") << QStringList{"CmbxVeld01=Id", "CmbxVerg01=Like", "EdtWaarde01=5"} << QString()
                                    << "syntax error";
        QTest::newRow("unknown column") << QStringList{} << "SELECT * FROM Kampelorivandra_tab1\nWHERE Nope = 1\n;"
                                        << TempDatabase::byKind(QStringLiteral("no such column: Nope"),
                                                                QStringLiteral("column \"nope\" does not exist"));
        QTest::newRow("first line broken")
            << QStringList{} << "SELEKT * FROM Kampelorivandra_tab1\nWHERE (\nId > 2\n)\n;"
            << "syntax error";
    }
    void countFailureChangesNothingElse()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, edited);
        QFETCH(QString, error);
        TempDatabase db;
        fillFixture(db);
        ProgramFixture program(db);
        program.start();
        browser()->EdtAantFilt->setText(QStringLiteral("42"));
        const QStringList before = gridRows();

        QStringList countLines;
        program.modal.push([&](QDialog* dialog) {
            QVERIFY(apply(settings).isEmpty());
            QTest::mouseClick(filter()->SpdBtnSqlTonen, Qt::LeftButton);
            if (!edited.isNull())
                filter()->MemoSql->setPlainText(edited);
            const QString memo = filter()->MemoSql->toPlainText();
            const QStringList lines = FilterStatements::memoLines(memo);
            countLines = edited.isNull() ? FilterStatements::countStatement(lines)
                                         : FilterStatements::countingStatement(lines);
            program.boxes.expectErrorContaining(error);
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(filter()->MemoSql->toPlainText(), memo);
            QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
            QCOMPARE(gridQuery().sqlLines(), QStringList{Statements::kFullTable});
            QCOMPARE(gridRows(), before);
            dialog->close();
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(sideQuery().sqlLines(), countLines);
        QVERIFY(!sideQuery().active());
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
        QCOMPARE(gridQuery().sqlLines(), QStringList{Statements::kFullTable});
        QCOMPARE(gridRows(), before);
    }

    void gridFailureShowsTheCountAndKeepsTheWindowOpen_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty memo: every record counted, nothing to run") << ""
                                                                          << "5"
                                                                          << "The statement text is empty.";
    }
    void gridFailureShowsTheCountAndKeepsTheWindowOpen()
    {
        QFETCH(QString, memo);
        QFETCH(QString, count);
        QFETCH(QString, error);
        TempDatabase db;
        fillFixture(db);
        ProgramFixture program(db);
        program.start();
        const QStringList before = gridRows();
        const QString kept = QStringLiteral("still shows the records from before");

        program.modal.push([&](QDialog* dialog) {
            filter()->MemoSql->setPlainText(memo);
            program.boxes.expectErrorContaining(error);
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(browser()->EdtAantFilt->text(), count);
            // The grid query is closed, yet the grid still shows the records it showed.
            QVERIFY(!gridQuery().active());
            QCOMPARE(gridRows(), before);
            QCOMPARE(gridQuery().sqlLines(), FilterStatements::memoLines(memo));
            // Closing the window: the browser runs the failed statement once more.
            program.boxes.expectErrorContaining(error);
            dialog->close();
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(program.boxes.boxes().size(), size_t(2));
        QCOMPARE(program.boxes.boxes()[1].text, program.boxes.boxes()[0].text);
        QVERIFY(program.boxes.boxes()[0].text.contains(kept));
        QCOMPARE(browser()->EdtAantFilt->text(), count);
        QVERIFY(!gridQuery().active());
        QCOMPARE(gridRows(), before);

        // The next reload of the grid query brings the grid back to life.
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        QVERIFY(gridQuery().active());
        QCOMPARE(gridRows().size(), 4);
    }

    // SQL EXECUTE shows records and changes nothing: a statement that could
    // change the database or write a file is refused before anything runs.
    void statementsThatWriteAreRefused_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("error");
        const QString refused = Engine::readOnlyRefusal();
        QTest::newRow("delete") << "DELETE FROM Kampelorivandra_tab1" << refused;
        // Two statements: refused as such before either runs.
        QTest::newRow("delete after a select line") << "SELECT * FROM Kampelorivandra_tab1\nWHERE Id > 0;\n"
                                                       "DELETE FROM Kampelorivandra_tab1"
                                                    << "syntax error";
        QTest::newRow("update") << "UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'x'" << refused;
        QTest::newRow("insert") << "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('x')" << refused;
        QTest::newRow("drop table") << "DROP TABLE Kampelorivandra_tab1" << refused;
        QTest::newRow("create table") << "CREATE TABLE other (x integer)" << refused;
        // What writes a file or changes the connection, in each engine's words.
        QTest::newRow("vacuum into a file") << TempDatabase::byKind(
            QStringLiteral("VACUUM INTO 'copy.mdb'"), QStringLiteral("COPY Kampelorivandra_tab1 TO STDOUT"))
                                            << refused;
        QTest::newRow("attach a new file")
            << TempDatabase::byKind(QStringLiteral("ATTACH DATABASE 'other.mdb' AS other"),
                                    QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"))
            << refused;
        QTest::newRow("pragma that writes") << TempDatabase::byKind(
            QStringLiteral("PRAGMA user_version = 5"), QStringLiteral("SET standard_conforming_strings = off"))
                                            << refused;
        QTest::newRow("begin a transaction")
            << TempDatabase::byKind(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("BEGIN")) << refused;
        if (TempDatabase::kindUnderTest() == TempDatabase::Kind::Server) {
            QTest::newRow("select that locks rows") << "SELECT * FROM Kampelorivandra_tab1 FOR UPDATE" << refused;
            QTest::newRow("with clause that deletes and shows")
                << "WITH d AS (DELETE FROM Kampelorivandra_tab1 RETURNING Id) SELECT * FROM d" << refused;
        }
        QTest::newRow("with clause that deletes")
            << "WITH x AS (SELECT 1) DELETE FROM Kampelorivandra_tab1 WHERE Id IN (SELECT * FROM x)" << refused;
        QTest::newRow("insert returning rows")
            << "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('x') RETURNING Id" << refused;
    }
    void statementsThatWriteAreRefused()
    {
        QFETCH(QString, memo);
        QFETCH(QString, error);
        TempDatabase db;
        fillFixture(db);
        const auto recordsBefore = db.rows(QStringLiteral("SELECT * FROM Kampelorivandra_tab1"));
        const auto schemaBefore = db.schema();
        const QStringList filesBefore = QDir(db.folder()).entryList(QDir::Files);
        ProgramFixture program(db);
        program.start();
        browser()->EdtAantFilt->setText(QStringLiteral("42"));
        const QStringList before = gridRows();

        program.modal.push([&](QDialog* dialog) {
            filter()->MemoSql->setPlainText(memo);
            program.boxes.expectErrorContaining(error);
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            dialog->close();
        });
        pressFilter();

        QCOMPARE(db.rows(QStringLiteral("SELECT * FROM Kampelorivandra_tab1")), recordsBefore);
        QCOMPARE(db.schema(), schemaBefore);
        QCOMPARE(QDir(db.folder()).entryList(QDir::Files), filesBefore);
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
        QCOMPARE(gridQuery().sqlLines(), QStringList{Statements::kFullTable});
        QCOMPARE(gridRows(), before);
    }

    // The grid query remembers that it holds the filter's statement, which may
    // only read: the browser's run of it after the window closed is held to that too.
    void theBrowsersRerunOfTheFilterStatementOnlyReads()
    {
        TempDatabase db;
        fillFixture(db);
        ProgramFixture program(db);
        program.start();
        program.modal.push([&](QDialog*) {
            filter()->MemoSql->setPlainText(kSelect);
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
        });
        pressFilter();
        QVERIFY(gridQuery().readOnly());
        gridQuery().close();
        gridQuery().clearSql();
        gridQuery().addSql(QStringLiteral("DELETE FROM Kampelorivandra_tab1"));
        program.boxes.expectErrorContaining(Engine::readOnlyRefusal());
        program.modal.push([](QDialog* dialog) { dialog->close(); });
        pressFilter();
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")), QStringLiteral("5"));
    }
};

QTEST_MAIN(FilterExecutionTest)
#include "FilterExecutionTest.moc"
