// SQL EXECUTE driven through the browser's Filter button on a temporary
// database: what the run came to reaches the browser's count box and grid and
// closes the window; the browser runs the statement again; and what the user
// sees when a statement fails or is refused. Which statements count and run,
// and every case of them, are the filter session's tests.

#include "data/Connection.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/postgres/PostgresEngine.h"
#include "data/sqlite/SqliteEngine.h"
#include "statements/FullTable.h"
#include "tests/filter/FilterDriving.h"
#include "tests/support/FilterBuilder.h"
#include "tests/support/ProgramFixture.h"

#include <QApplication>
#include <QDialog>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace FilterDriving;

namespace {

const QString kSelect = QStringLiteral("SELECT * FROM Kampelorivandra_tab1");
const QString kCount = QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1");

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

// A statement that reads without end: its count never gives its row.
const QString kEndless
    = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x AS Id FROM c");

// The box with Stop while it stands, else null.
QWidget* stopBox()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("StopBox") && window->isVisible())
            return window;
    }
    return nullptr;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints() const { return paints_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints_;
        return false;
    }

private:
    int paints_ = 0;
};

// Ends the file's running statement from another thread when it still runs
// after a long while, so that a program that waited for it without end fails
// this test instead of hanging it. The server's own time limit does the same
// there.
class Watchdog {
public:
    Watchdog()
    {
        auto* file = dynamic_cast<SqliteEngine*>(&KampelorivandraDatF1->Con1->engine());
        if (file == nullptr)
            return;
        thread_ = std::thread([this, handle = file->handle()] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(20), [this] { return finished_; }))
                sqlite3_interrupt(handle);
        });
    }
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace

class FilterExecutionTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    // The user picks and types (settings), presses SQL SHOW, may then replace the
    // memo's text (edited, unless null), and presses SQL EXECUTE.
    void sqlExecuteShowsTheCountAndTheMatchesAndCloses_data()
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
        QTest::newRow("edited memo with its own sort clause")
            << QStringList{} << "SELECT * FROM Kampelorivandra_tab1\nWHERE Steekweoorden like '%o%'\nORDER BY Id Desc"
            << "2" << QStringList{"3|BORDERS of oak", "1|oak table"};
        // The memo's raw text goes to the run: a non-breaking blank made a
        // blank would match "oak table".
        QTest::newRow("non-breaking blank in a value is not made a blank")
            << QStringList{}
            << QStringLiteral("SELECT * FROM Kampelorivandra_tab1\nWHERE Steekweoorden = 'oak") + QChar(0xA0)
                + QStringLiteral("table'\n;")
            << "0" << QStringList{};
    }
    void sqlExecuteShowsTheCountAndTheMatchesAndCloses()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, edited);
        QFETCH(QString, count);
        QFETCH(QStringList, rows);
        TempDatabase db;
        FilterBuilder::fillFiveRecords(db);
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
        FilterBuilder::fillFiveRecords(db);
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
        FilterBuilder::fillFiveRecords(db);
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
        FilterBuilder::fillFiveRecords(db);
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

    // The error reaches the user; the count box, the grid and the window stay
    // as they were, for the user to mend the statement.
    void aFailedCountShowsItsErrorAndChangesNothingElse()
    {
        TempDatabase db;
        FilterBuilder::fillFiveRecords(db);
        ProgramFixture program(db);
        program.start();
        browser()->EdtAantFilt->setText(QStringLiteral("42"));
        const QStringList before = gridRows();
        const QString memo = QStringLiteral("SELECT * FROM Kampelorivandra_tab1\nWHERE Nope = 1\n;");

        program.modal.push([&](QDialog* dialog) {
            filter()->MemoSql->setPlainText(memo);
            program.boxes.expectErrorContaining(TempDatabase::byKind(QStringLiteral("no such column: Nope"),
                                                                     QStringLiteral("column \"nope\" does not exist")));
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(filter()->MemoSql->toPlainText(), memo);
            QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
            QCOMPARE(gridRows(), before);
            dialog->close();
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(sideQuery().sqlLines(), FilterStatements::countingStatement(FilterStatements::memoLines(memo)));
        QVERIFY(!sideQuery().active());
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
        QCOMPARE(gridQuery().sqlLines(), QStringList{Statements::kFullTable});
        QCOMPARE(gridRows(), before);
    }

    // A sort on a field that the table lacks: the count, without the sort
    // clause, reaches the count box; the grid statement fails, its error
    // reaches the user, and the window stays open.
    void aFailedGridStatementShowsTheCountAndKeepsTheWindowOpen()
    {
        TempDatabase db;
        FilterBuilder::fillFiveRecords(db);
        ProgramFixture program(db);
        program.start();
        const QStringList before = gridRows();
        const QString error = TempDatabase::byKind(QStringLiteral("no such column: Nope"),
                                                   QStringLiteral("column \"nope\" does not exist"));
        QStringList composed;

        program.modal.push([&](QDialog* dialog) {
            // The sort list offers a field that the table does not hold.
            filter()->CmbxSort1->addItem(QStringLiteral("Nope"));
            QVERIFY(apply({"CmbxSort1=Nope", "CmbAscDesc1=Asc"}).isEmpty());
            QTest::mouseClick(filter()->SpdBtnSqlTonen, Qt::LeftButton);
            composed = memoText();
            program.boxes.expectErrorContaining(error);
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("5"));
            // The grid query is closed, yet the grid still shows the records it showed.
            QVERIFY(!gridQuery().active());
            QCOMPARE(gridRows(), before);
            QCOMPARE(gridQuery().sqlLines(), composed);
            // Closing the window: the browser runs the failed statement once more.
            program.boxes.expectErrorContaining(error);
            dialog->close();
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(program.boxes.boxes().size(), size_t(2));
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("5"));
        QVERIFY(!gridQuery().active());
        QCOMPARE(gridRows(), before);

        // The next reload of the grid query brings the grid back to life.
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        QVERIFY(gridQuery().active());
        QCOMPARE(gridRows().size(), 4);
    }

    // A filter filled in part, and an empty memo: the user is told what to
    // do before anything runs; the count box, the grid and the window stay as
    // they were.
    void aFilterThatCannotRunIsNamedAndTheWindowStaysOpen()
    {
        TempDatabase db;
        FilterBuilder::fillFiveRecords(db);
        ProgramFixture program(db);
        program.start();
        browser()->EdtAantFilt->setText(QStringLiteral("42"));
        const QStringList before = gridRows();

        program.modal.push([&](QDialog* dialog) {
            QVERIFY(apply({"CmbxVeld01=Id", "CmbxVerg01=Greater than", "EdtWaarde01=1", "CmbxVeld02=Aantek",
                           "CmbxVerg02=Is null"})
                        .isEmpty());
            QTest::mouseClick(filter()->SpdBtnSqlTonen, Qt::LeftButton);
            program.boxes.expectErrorContaining(QStringLiteral("Row 2: nothing joins it to the condition before"));
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
            QCOMPARE(gridRows(), before);

            filter()->MemoSql->setPlainText(QString());
            program.boxes.expectErrorContaining(QStringLiteral("Press SQL SHOW"));
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
            dialog->close();
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QVERIFY(program.boxes.boxes()[0].text.contains(QStringLiteral("Row 2: 'Is null' takes no value")));
        QVERIFY(sideQuery().sqlLines().isEmpty());
        QCOMPARE(gridQuery().sqlLines(), QStringList{Statements::kFullTable});
        QVERIFY(gridQuery().active());
        QCOMPARE(gridRows(), before);
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
    }

    // SQL EXECUTE shows records and changes nothing: a statement that could
    // change the database is refused before anything runs, and the window
    // stays open with what the user typed.
    void aStatementThatWritesIsRefusedAndTheWindowStaysOpen()
    {
        TempDatabase db;
        FilterBuilder::fillFiveRecords(db);
        const auto recordsBefore = db.rows(QStringLiteral("SELECT * FROM Kampelorivandra_tab1"));
        ProgramFixture program(db);
        program.start();
        browser()->EdtAantFilt->setText(QStringLiteral("42"));
        const QStringList before = gridRows();
        const QString memo = QStringLiteral("DELETE FROM Kampelorivandra_tab1");

        program.modal.push([&](QDialog* dialog) {
            filter()->MemoSql->setPlainText(memo);
            program.boxes.expect(MessageBoxes::Kind::Error,
                                 Engine::readOnlyRefusal(TempDatabase::byKind(
                                     QStringLiteral("DELETE FROM Kampelorivandra_tab1"), QString())));
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(filter()->MemoSql->toPlainText(), memo);
            dialog->close();
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(db.rows(QStringLiteral("SELECT * FROM Kampelorivandra_tab1")), recordsBefore);
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
        QCOMPARE(gridQuery().sqlLines(), QStringList{Statements::kFullTable});
        QCOMPARE(gridRows(), before);
    }

    // A statement without end: while it runs the window goes on painting, and
    // after a moment a box with Stop stands over it; Escape there ends the
    // statement itself. The user reads that it was stopped, in the engine's
    // words too, and the grid and the count box stay as they were.
    void anEndlessFilterIsStoppedWithEscapeWhileTheWindowPaints()
    {
        TempDatabase db;
        FilterBuilder::fillFiveRecords(db);
        ProgramFixture program(db);
        program.start();
        browser()->EdtAantFilt->setText(QStringLiteral("42"));
        const QStringList before = gridRows();
        const PaintCounter paints(filter());

        int paintsBefore = 0;
        int paintsWhileRunning = -1;
        QString stopTip;
        QTimer probe;
        probe.setInterval(50);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            filter()->update();
            QWidget* box = stopBox();
            if (box == nullptr)
                return;
            probe.stop();
            QApplication::processEvents(); // the paint that update() asked for
            paintsWhileRunning = paints.paints();
            if (auto* stop = box->findChild<QWidget*>(QStringLiteral("SpdBtnStop")))
                stopTip = stop->toolTip();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        program.modal.push([&](QDialog* dialog) {
            filter()->MemoSql->setPlainText(kEndless);
            program.boxes.expectErrorContaining(TempDatabase::byKind(
                QStringLiteral("interrupted"), QStringLiteral("canceling statement due to user request")));
            QApplication::processEvents();
            paintsBefore = paints.paints();
            const Watchdog watchdog;
            probe.start();
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            probe.stop();
            QVERIFY2(paintsWhileRunning > paintsBefore, "the window did not paint while the statement ran");
            QCOMPARE(stopTip, QStringLiteral("Stop the statement (Esc)"));
            QVERIFY(stopBox() == nullptr);
            QVERIFY(dialog->isVisible());
            QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
            QCOMPARE(gridRows(), before);
            dialog->close();
        });
        pressFilter();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QCOMPARE(program.boxes.boxes().size(), size_t(1));
        QVERIFY(program.boxes.boxes()[0].text.startsWith(QStringLiteral("The statement was stopped before it ended")));
        QCOMPARE(gridQuery().sqlLines(), QStringList{Statements::kFullTable});
        QVERIFY(gridQuery().active());
        QCOMPARE(gridRows(), before);
        QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("42"));
    }

    // A grid statement that ran out of the run's time is run once more by the
    // browser when the window closes (its statement may run again, on a time
    // budget of its own); that run, too, can be stopped from its box. The
    // server sleeps to order; a file has no such function.
    void theBrowsersRerunOfTheGridStatementCanBeStopped()
    {
        if (TempDatabase::kindUnderTest() != TempDatabase::Kind::Server)
            QSKIP("a file's statements cannot sleep");
        TempDatabase db;
        FilterBuilder::fillFiveRecords(db);
        ProgramFixture program(db);
        program.start();
        const QStringList before = gridRows();
        dynamic_cast<PostgresEngine&>(KampelorivandraDatF1->Con1->engine())
            .setReadOnlyTimeLimit(std::chrono::milliseconds(1500));

        bool stopped = false;
        QTimer probe;
        probe.setInterval(50);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (QWidget* box = stopBox()) {
                probe.stop();
                stopped = true;
                QTest::keyClick(box, Qt::Key_Escape);
            }
        });
        program.modal.push([&](QDialog* dialog) {
            filter()->MemoSql->setPlainText(
                QStringLiteral("SELECT k.* FROM Kampelorivandra_tab1 AS k, pg_sleep(1.0) AS s"));
            program.boxes.expectErrorContaining(QStringLiteral("The statement ran longer than 1.5 seconds"));
            QTest::mouseClick(filter()->SpdBtnSqlUitvoeren, Qt::LeftButton);
            QCOMPARE(browser()->EdtAantFilt->text(), QStringLiteral("5"));
            QVERIFY(!gridQuery().active());
            program.boxes.expectErrorContaining(QStringLiteral("The statement was stopped before it ended"));
            probe.start();
            dialog->close();
        });
        pressFilter();
        probe.stop();

        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        QVERIFY2(stopped, "the browser's run had no box to stop it");
        QCOMPARE(program.boxes.boxes().size(), size_t(2));
        QVERIFY(!gridQuery().active());
        QCOMPARE(gridRows(), before);
    }

    // The grid query remembers that it holds the filter's statement, which may
    // only read: the browser's run of it after the window closed is held to that too.
    void theBrowsersRerunOfTheFilterStatementOnlyReads()
    {
        TempDatabase db;
        FilterBuilder::fillFiveRecords(db);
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
