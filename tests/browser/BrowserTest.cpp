// The browser window driven offscreen on a temporary database: start-up, the
// grid, the search, the sort by the columns' titles and closing.

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/DataSource.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/engine/BusyIndicator.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "statements/FullTable.h"
#include "statements/SearchStatement.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/Application.h"
#include "toolkit/DBGrid.h"
#include "toolkit/SpeedButton.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <vector>

// Each test builds its own TempDatabase, starts the program on it with ProgramFixture and drives
// the forms through their global pointers; program.boxes takes the message boxes, and a test
// asserts problems() empty to show that the boxes it expected, and no others, came.
class BrowserTest : public ProgramTestCase {
    Q_OBJECT

private:
    // The global form, read in each test only after program.start().
    static TKampelorivandra_tab1TableF1* browser() { return Kampelorivandra_tab1TableF1; }

    // Each grid row as the fixture writes it; the expectations show the Id and the Steekweoorden
    // text joined by '|', with nothing after the bar for a record without that text.
    static QStringList gridRows() { return ProgramFixture::gridRows(); }

private slots:
    // Start-up reads the full table: a record with no fields set and one with only its first field
    // still show, in Id order, with the first record current in both query and grid and four
    // fields listed in Veldgegevens.
    void startUpShowsEveryRecordInIdOrder()
    {
        TempDatabase db;
        db.insert({QStringLiteral("first"), QStringLiteral("note"), QStringLiteral("20240101_000000")});
        // A record whose three fields are all empty still gets its row, shown as '2|'.
        db.insert({{}, {}, {}});
        db.insert({QStringLiteral("third"), {}, {}});
        const QString before = QDir::currentPath();
        QDir::setCurrent(QDir::tempPath()); // the file is found beside the executable, not here
        ProgramFixture program(db);
        program.start();
        // Restored at once, so that later tests run in the directory they started in.
        QDir::setCurrent(before);
        // The tester reports any inconsistency of the grid's model as a test failure for as long
        // as it lives.
        QAbstractItemModelTester tester(browser()->DBGrid1->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        QCOMPARE(gridRows(), (QStringList{"1|first", "2|", "3|third"}));
        QCOMPARE(KampelorivandraDatF1->Qry1->sqlLines(), QStringList{Statements::kFullTable});
        QCOMPARE(KampelorivandraDatF1->Qry1->recNo(), 0);
        QCOMPARE(browser()->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(browser()->Mw, QStringLiteral("%"));
        QCOMPARE(browser()->Veldgegevens.fieldCount(), 4);
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
    }

    // The window's fixed geometry, colours and captions, the focus order, and the grid's titles,
    // widths and edit and selection modes.
    void layoutAsDesigned()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        TKampelorivandra_tab1TableF1* w = browser();
        QCOMPARE(w->windowTitle(), QStringLiteral("Kampelorivandra_tab1TableF1"));
        // caption() keeps the '\r' line breaks as given, while text() gives them as '\n'.
        QCOMPARE(w->SpdBtnZoek->caption(), QStringLiteral("Search in  \rtext fields"));
        QCOMPARE(w->SpdBtnFilter->caption(), QStringLiteral("Filter\rapply "));
        QCOMPARE(w->SpdBtnAantRecs->caption(), QStringLiteral("Number of recs\rin filter     "));
        QCOMPARE(w->SpdBtnZoek->text(), QStringLiteral("Search in  \ntext fields"));
        QCOMPARE(w->SpdBtnHoofdmenu->caption(), QStringLiteral("Close Program"));
        QCOMPARE(w->EdtZoek->geometry(), QRect(335, 15, 185, 24));
        QCOMPARE(w->DBGrid1->geometry(), QRect(-3, 48, 1332, 585));
        QCOMPARE(w->EdtZoek->palette().color(QPalette::Base), QColor(255, 128, 255));
        QCOMPARE(w->EdtAantFilt->palette().color(QPalette::Base), QColor(0, 255, 255));

        // No button takes focus, so Tab goes from the grid to EdtZoek and on to EdtAantFilt.
        for (const char* name :
             {"SpdBtnHoofdmenu", "SpeedBtnNieuwRec", "SpdBtnMuteren", "SpdBtnZoek", "SpdBtnFilter", "SpdBtnAantRecs"}) {
            auto* b = w->findChild<SpeedButton*>(QString::fromLatin1(name));
            QVERIFY2(b, name);
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        }
        w->show();
        // The focus checks need the window shown and active.
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->DBGrid1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->EdtZoek));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->EdtAantFilt));
        w->hide();

        const QAbstractItemModel* m = w->DBGrid1->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Id", "Steekweoorden", "Aantek", "Stamp"}));
        QCOMPARE(w->DBGrid1->columnWidth(1), 864);
        // A width of 0 keeps the Aantek column out of sight.
        QCOMPARE(w->DBGrid1->columnWidth(2), 0);
        QCOMPARE(w->DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(w->DBGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
    }

    // How SearchStatement::forText() builds its pattern: the text between '%' signs and single
    // quotes, each quote doubled, blanks and '%' passed on as they are; "can't" becomes
    // '%can''t%'.
    void searchStatementIsExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("plain") << "oak"
                               << "'%oak%'";
        QTest::newRow("empty") << ""
                               << "'%%'";
        QTest::newRow("quote doubled") << "can't"
                                       << "'%can''t%'";
        QTest::newRow("blanks kept") << " oak "
                                     << "'% oak %'";
        QTest::newRow("percent passed on") << "a%b"
                                           << "'%a%b%'";
    }
    void searchStatementIsExact()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        // The same pattern goes into the LIKE of each of the three text fields, with the
        // statement's spacing, double blanks included, exact.
        QCOMPARE(SearchStatement::forText(text),
                 QStringLiteral("SELECT * FROM Kampelorivandra_tab1  WHERE  Steekweoorden like  ") + pattern
                     + QStringLiteral(" OR Aantek like  ") + pattern + QStringLiteral(" OR Stamp like  ") + pattern);
    }

    // Against the five records below: 'OAK' matches record 1's keywords and record 4's note;
    // '2023' only record 3's stamp; ' oak ' only 'an OAK leaf', since 'old oak' ends right after
    // 'oak'; and the empty text every record with a field set, so record 5, with none, drops out.
    void searchFindsMatchesInAnyTextField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("keywords, any case") << "OAK" << QStringList{"1|old oak", "4|"};
        QTest::newRow("notes") << "pine" << QStringList{"2|pine table"};
        QTest::newRow("stamp") << "2023" << QStringList{"3|can't stop"};
        QTest::newRow("quote") << "can't" << QStringList{"3|can't stop"};
        QTest::newRow("percent is a wildcard") << "o%k" << QStringList{"1|old oak", "4|"};
        QTest::newRow("blanks belong to the text") << " oak " << QStringList{"4|"};
        QTest::newRow("empty lists all but the all-null record")
            << "" << QStringList{"1|old oak", "2|pine table", "3|can't stop", "4|"};
        QTest::newRow("no match") << "birch" << QStringList{};
    }
    void searchFindsMatchesInAnyTextField()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        TempDatabase db;
        db.insert({QStringLiteral("old oak"), QStringLiteral(""), QStringLiteral("20240101_101010")});
        db.insert({QStringLiteral("pine table"), QStringLiteral("pine\r\nwood"), QStringLiteral("20240202_000000")});
        db.insert({QStringLiteral("can't stop"), {}, QStringLiteral("20230303_000000")});
        db.insert({{}, QStringLiteral("an OAK leaf"), {}});
        db.insert({{}, {}, {}});
        ProgramFixture program(db);
        program.start();
        QAbstractItemModelTester tester(browser()->DBGrid1->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Set first, so that the test shows the search empties the count box.
        browser()->EdtAantFilt->setText(QStringLiteral("12"));
        browser()->EdtZoek->setText(text);
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        QCOMPARE(gridRows(), rows);
        // The search empties the count box and leaves the search text in its box.
        QCOMPARE(browser()->EdtAantFilt->text(), QString());
        QCOMPARE(browser()->EdtZoek->text(), text);
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
    }

    // The count button and Enter in the search box search as the search
    // button does: with the box's text, the count box emptied.
    void countButtonAndEnterSearchToo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("count button") << "count button";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("keypad Enter") << "keypad Enter";
    }
    void countButtonAndEnterSearchToo()
    {
        QFETCH(QString, how);
        TempDatabase db;
        db.insert({QStringLiteral("alpha"), {}, {}});
        db.insert({QStringLiteral("beta"), {}, {}});
        ProgramFixture program(db);
        program.start();
        browser()->show();
        browser()->EdtAantFilt->setText(QStringLiteral("7"));
        browser()->EdtZoek->setFocus();
        QTest::keyClicks(browser()->EdtZoek, QStringLiteral("beta"));
        QCOMPARE(gridRows(), (QStringList{"1|alpha", "2|beta"})); // typing alone searches nothing
        if (how == QLatin1String("count button"))
            QTest::mouseClick(browser()->SpdBtnAantRecs, Qt::LeftButton);
        else if (how == QLatin1String("Enter"))
            QTest::keyClick(browser()->EdtZoek, Qt::Key_Return);
        else
            QTest::keyClick(browser()->EdtZoek, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(gridRows(), QStringList{"2|beta"});
        // The query ran exactly one statement: the search for the box's text.
        QCOMPARE(KampelorivandraDatF1->Qry1->sqlLines(), QStringList{SearchStatement::forText(QStringLiteral("beta"))});
        QCOMPARE(browser()->EdtAantFilt->text(), QString());
        QCOMPARE(browser()->EdtZoek->text(), QStringLiteral("beta"));
        browser()->hide();
    }

    // Selecting a grid row moves the query to that record; a search then puts both back on the
    // first row.
    void gridRowIsTheQuerysCurrentRow()
    {
        TempDatabase db;
        for (const char* k : {"a", "b", "c"})
            db.insert({QString::fromLatin1(k), {}, {}});
        ProgramFixture program(db);
        program.start();
        browser()->DBGrid1->selectRow(2);
        QCOMPARE(KampelorivandraDatF1->Qry1->fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("c"));
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        QCOMPARE(KampelorivandraDatF1->Qry1->recNo(), 0);
        QCOMPARE(browser()->DBGrid1->currentIndex().row(), 0);
    }

    // TempDatabase(false) leaves the program without its database file: start-up shows two
    // expected errors, yet the grid stays empty, captions, Mw and the field table are still set,
    // each later statement reports the same error and the close button still hides the window.
    void missingDatabaseIsReportedTwiceAndTheWindowStillWorks()
    {
        TempDatabase db(false);
        ProgramFixture program(db);
        program.boxes.expectErrorContaining(QStringLiteral("unable to open database file"));
        program.boxes.expectErrorContaining(QStringLiteral("unable to open database file"));
        program.start();
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
        // The first box carries the program's own title.
        QCOMPARE(program.boxes.boxes().front().caption, MessageBoxes::applicationTitle());
        // The first box names the file it looked for and how to make one.
        QVERIFY(program.boxes.boxes().front().text.contains(db.filePath()));
        QVERIFY(program.boxes.boxes().front().text.contains(QStringLiteral("kampelo-makedb --demo")));
        QCOMPARE(browser()->DBGrid1->model()->rowCount(), 0);
        QCOMPARE(browser()->SpdBtnZoek->caption(), QStringLiteral("Search in  \rtext fields"));
        QCOMPARE(browser()->Mw, QStringLiteral("%"));
        QCOMPARE(browser()->Veldgegevens.cell(3, FieldTable::kName), QStringLiteral("Aantek"));

        // Every later statement tries again and is reported the same way.
        program.boxes.expectErrorContaining(QStringLiteral("unable to open database file"));
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));

        // Mutate on the empty grid says so in one plain sentence.
        program.boxes.expect(MessageBoxes::Kind::Error,
                             QStringLiteral("No records are loaded: the last statement did "
                                            "not run. A search loads them again."));
        QTest::mouseClick(browser()->SpdBtnMuteren, Qt::LeftButton);
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));

        browser()->show();
        QTest::mouseClick(browser()->SpdBtnHoofdmenu, Qt::LeftButton);
        QVERIFY(!browser()->isVisible());
    }

    // The start-up load and a search read the records in steps, and another
    // copy writes while their rows still come, without waiting for them; the
    // records still to come show what it wrote.
    void anotherCopyWritesWhileTheRowsOfTheStartAndOfASearchStillCome()
    {
        TempDatabase db;
        // 5000 records, Steekweoorden 'k1' to 'k5000', written by one statement.
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                               "INSERT INTO Kampelorivandra_tab1 (Steekweoorden) SELECT 'k' || i FROM n"));
        ProgramFixture program(db);
        program.start();
        Query& grid = *KampelorivandraDatF1->Qry1;
        QVERIFY(grid.loading()); // the first rows are in, the rest still come
        db.exec(QStringLiteral("UPDATE Kampelorivandra_tab1 SET Steekweoorden = 'theirs' WHERE Id = 4900"));
        QTRY_VERIFY(!grid.loading());
        QCOMPARE(gridRows().size(), 5000);
        // Record 4900 is grid row 4899 and shows the value written while the rows still came.
        QCOMPARE(gridRows().at(4899), QStringLiteral("4900|theirs"));

        // Smaller steps, so that the search is still reading when the new record is written.
        grid.setLoadSteps(7, 11);
        browser()->EdtZoek->setText(QStringLiteral("k49"));
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        QVERIFY(grid.loading());
        db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden) VALUES ('k49 theirs')"));
        QTRY_VERIFY(!grid.loading());
        const QStringList found = gridRows();
        QCOMPARE(found.first(), QStringLiteral("49|k49"));
        QCOMPARE(found.last(), QStringLiteral("5001|k49 theirs"));
        // The new record takes Id 5001; 'k4900' no longer matches '%k49%', its keywords being
        // 'theirs' now; and 'k1490' never does, since 'k' must come right before '49'.
        QCOMPARE(found.size(), 1 + 10 + 100 - 1 + 1); // k49, k490..k499, k4900..k4999 less 4900, and the new one
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
    }

    // While another copy holds the file's lock, a search waits with the busy
    // cursor up; when the wait runs out the grid still shows the records it
    // showed, drawn as out of date, and the error says so.
    void aSearchThatCannotGetTheLockKeepsTheRowsAndShowsTheWait()
    {
        TempDatabase db;
        db.insert({QStringLiteral("alpha"), {}, {}});
        db.insert({QStringLiteral("beta"), {}, {}});
        ProgramFixture program(db);
        program.start();
        // The program's own busy cursor, with a note of what it was while up.
        std::vector<bool> shown;
        bool waitCursorWhileBusy = false;
        // The recorder still shows the cursor through Application::showBusy and notes each call,
        // and whether the wait cursor was up while busy; the old Show is put back after the
        // search.
        const BusyIndicator::Show previous = BusyIndicator::setShow([&](bool busy) {
            Application::showBusy(busy);
            shown.push_back(busy);
            if (busy)
                waitCursorWhileBusy = QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        });
        // byKind picks the first text or the second by the kind of database under test; either way
        // the table stays locked until the ROLLBACK below.
        db.exec(
            TempDatabase::byKind(QStringLiteral("BEGIN EXCLUSIVE"),
                                 QStringLiteral("BEGIN; LOCK TABLE Kampelorivandra_tab1 IN ACCESS EXCLUSIVE MODE")));
        program.boxes.expectErrorContaining(TempDatabase::byKind(
            QStringLiteral("database is locked"), QStringLiteral("canceling statement due to lock timeout")));
        browser()->EdtZoek->setText(QStringLiteral("beta"));
        QElapsedTimer waited;
        waited.start();
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        // The search waited at least 4000 ms for the lock before it failed.
        QVERIFY(waited.elapsed() >= 4000);
        db.exec(QStringLiteral("ROLLBACK"));
        BusyIndicator::setShow(previous);

        // Busy was shown once and taken down once, and no override cursor is left behind.
        QCOMPARE(shown, (std::vector<bool>{true, false}));
        QVERIFY(waitCursorWhileBusy);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(program.boxes.boxes().front().text.contains(QStringLiteral("still shows the records from before")));
        QVERIFY(!KampelorivandraDatF1->Qry1->active());
        QCOMPARE(gridRows(), (QStringList{"1|alpha", "2|beta"}));
        QVERIFY(browser()->DBGrid1->showsStaleRows());

        // The lock is gone: the same search works and the grid is itself again.
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
        QCOMPARE(gridRows(), QStringList{"2|beta"});
        QVERIFY(!browser()->DBGrid1->showsStaleRows());
    }

    // A large result shows its first rows at once; an action taken while the
    // rest still come behaves as it would after the read.
    void actionsWhileRowsStillArrive_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rows");      // grid rows afterwards
        QTest::addColumn<QString>("count"); // the count box afterwards
        QTest::newRow("let the rows come") << "wait" << 300 << "";
        QTest::newRow("search") << "search" << 138 << ""; // numbers up to 300 with a 1 in them
        // Running the filter dialog's SQL as shown leaves all 300 rows and writes 300 in the count
        // box.
        QTest::newRow("filter") << "filter" << 300 << "300";
        QTest::newRow("mutate then cancel") << "mutate" << 300 << "";
        // Only the new record changes the table: 301 rows, and the count query at the end agrees.
        QTest::newRow("new then insert") << "new" << 301 << "";
        QTest::newRow("close the program") << "close" << 300 << "";
    }
    void actionsWhileRowsStillArrive()
    {
        QFETCH(QString, action);
        QFETCH(int, rows);
        QFETCH(QString, count);
        TempDatabase db;
        // 300 records, 'k1' to 'k300' with notes 'n1' to 'n300'; with load steps of 10 and 20, a
        // search of all of them shows its first 10 rows while the rest still come.
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                               "INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek) SELECT 'k' || i, 'n' || i "
                               "FROM n"));
        ProgramFixture program(db);
        program.start();
        QAbstractItemModelTester tester(browser()->DBGrid1->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        Query& grid = *KampelorivandraDatF1->Qry1;
        grid.setLoadSteps(10, 20);
        QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton); // every record, in steps
        QVERIFY(grid.loading());
        QCOMPARE(gridRows().size(), 10);

        QString shownKeywords;
        if (action == QLatin1String("wait")) {
            QTRY_VERIFY(!grid.loading());
        } else if (action == QLatin1String("search")) {
            browser()->EdtZoek->setText(QStringLiteral("1"));
            QTest::mouseClick(browser()->SpdBtnZoek, Qt::LeftButton);
            QTRY_VERIFY(!grid.loading());
        } else if (action == QLatin1String("filter")) {
            // The handler acts on the dialog that the click below opens.
            program.modal.push([](QDialog*) {
                QTest::mouseClick(Kampelorivandra_tab1FilterF1->SpdBtnSqlTonen, Qt::LeftButton);
                QTest::mouseClick(Kampelorivandra_tab1FilterF1->SpdBtnSqlUitvoeren, Qt::LeftButton);
            });
            QTest::mouseClick(browser()->SpdBtnFilter, Qt::LeftButton);
            QTRY_VERIFY(!grid.loading());
        } else if (action == QLatin1String("mutate")) {
            // Row 5 is the sixth record, 'k6', already read, so the record form and the field
            // table show its values although rows still come.
            browser()->DBGrid1->selectRow(5);
            program.modal.push([&](QDialog*) {
                shownKeywords = Kampelorivandra_tab1RecordF1->EdtSteekweoorden->text();
                Kampelorivandra_tab1RecordF1->BitBtnCancel->click();
            });
            QTest::mouseClick(browser()->SpdBtnMuteren, Qt::LeftButton);
            QCOMPARE(shownKeywords, QStringLiteral("k6"));
            QCOMPARE(browser()->Veldgegevens.cell(3, FieldTable::kOldValue), QStringLiteral("n6"));
        } else if (action == QLatin1String("new")) {
            program.modal.push([](QDialog*) {
                Kampelorivandra_tab1RecordF1->EdtSteekweoorden->setText(QStringLiteral("added"));
                QTest::mouseClick(Kampelorivandra_tab1RecordF1->SpdBtnNieuwRec, Qt::LeftButton);
            });
            QTest::mouseClick(browser()->SpeedBtnNieuwRec, Qt::LeftButton);
            QTRY_VERIFY(!grid.loading());
        } else if (action == QLatin1String("close")) {
            browser()->show();
            // Closing hides the window; the read still ends and leaves all 300 rows.
            QTest::mouseClick(browser()->SpdBtnHoofdmenu, Qt::LeftButton);
            QVERIFY(!browser()->isVisible());
            QTRY_VERIFY(!grid.loading());
        }
        QCOMPARE(gridRows().size(), rows);
        QCOMPARE(browser()->EdtAantFilt->text(), count);
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1")),
                 QString::number(action == QLatin1String("new") ? 301 : 300));
    }

    // Clicks the title of the grid's column section, with modifiers held.
    static void clickTitle(int section, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QHeaderView* titles = browser()->DBGrid1->horizontalHeader();
        const QPoint at(titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2,
                        titles->height() / 2);
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, modifiers, at);
    }

    // The title as the model gives it, which carries a key's rank and arrow when more than one key
    // sorts.
    static QString title(int section)
    {
        return browser()->DBGrid1->model()->headerData(section, Qt::Horizontal).toString();
    }

    // Clicks on one title step ascending, descending, then back to the order as read with the sort
    // indicator off (-1); the current record stays current under each order.
    void titleClicksSortAscendingDescendingAndAsRead()
    {
        TempDatabase db;
        for (const char* k : {"Birch", "pine", "äpfel", "apple"})
            db.insert({QString::fromUtf8(k), {}, {}});
        ProgramFixture program(db);
        program.start();
        QHeaderView* titles = browser()->DBGrid1->horizontalHeader();
        browser()->DBGrid1->selectRow(0);

        clickTitle(1);
        // Ascending ignores letter case, so 'Birch' comes between 'apple' and 'pine'; 'äpfel' is
        // expected first.
        QCOMPARE(gridRows(), (QStringList{"3|äpfel", "4|apple", "1|Birch", "2|pine"}));
        QCOMPARE(titles->sortIndicatorSection(), 1);
        QCOMPARE(titles->sortIndicatorOrder(), Qt::AscendingOrder);
        // The record that was current stays current, in its new place.
        QCOMPARE(KampelorivandraDatF1->Qry1->fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("Birch"));
        // Birch was row 0 as read; it is row 2 ascending, row 1 descending and row 0 again as
        // read.
        QCOMPARE(browser()->DBGrid1->currentIndex().row(), 2);

        clickTitle(1);
        QCOMPARE(gridRows(), (QStringList{"2|pine", "1|Birch", "4|apple", "3|äpfel"}));
        QCOMPARE(titles->sortIndicatorSection(), 1);
        QCOMPARE(titles->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(browser()->DBGrid1->currentIndex().row(), 1);

        clickTitle(1);
        QCOMPARE(gridRows(), (QStringList{"1|Birch", "2|pine", "3|äpfel", "4|apple"}));
        QCOMPARE(titles->sortIndicatorSection(), -1);
        QCOMPARE(browser()->DBGrid1->currentIndex().row(), 0);

        // Moving in the sorted grid moves the query to the row shown there.
        clickTitle(1);
        // Ascending again, grid row 1 is 'apple', and the query follows the grid there.
        browser()->DBGrid1->selectRow(1);
        QCOMPARE(KampelorivandraDatF1->Qry1->fieldByName(QStringLiteral("Steekweoorden")), QStringLiteral("apple"));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
    }

    // Stamp alone sorts c (2023) before a and b (both 2024) and d, without a stamp, last; two
    // Shift-clicks on Id leave it second key, descending, so the tie of a and b becomes b, a.
    void shiftClickAddsAFurtherKeyAndTheTitlesNumberThem()
    {
        TempDatabase db;
        db.insert({QStringLiteral("a"), {}, QStringLiteral("20240101_000000")});
        db.insert({QStringLiteral("b"), {}, QStringLiteral("20240101_000000")});
        db.insert({QStringLiteral("c"), {}, QStringLiteral("20230101_000000")});
        db.insert({QStringLiteral("d"), {}, {}});
        ProgramFixture program(db);
        program.start();
        const int stamp = int(browser()->DBGrid1->dataSource()->fieldNames().indexOf(QStringLiteral("Stamp")));
        // Stamp must not be column 0, the Id column used as the second key.
        QVERIFY(stamp > 0);

        clickTitle(stamp);
        QCOMPARE(gridRows(), (QStringList{"3|c", "1|a", "2|b", "4|d"}));
        QCOMPARE(title(stamp), QStringLiteral("Stamp"));
        clickTitle(0, Qt::ShiftModifier);
        clickTitle(0, Qt::ShiftModifier);
        QCOMPARE(gridRows(), (QStringList{"3|c", "2|b", "1|a", "4|d"}));
        QCOMPARE(browser()->DBGrid1->horizontalHeader()->sortIndicatorSection(), stamp);
        // With two keys the titles show each key's rank and direction.
        QCOMPARE(title(stamp), QStringLiteral("Stamp 1\u25B2"));
        QCOMPARE(title(0), QStringLiteral("Id 2\u25BC"));
        // A click without Shift makes its column the only key.
        clickTitle(0);
        // Sorted by Id alone, the rows are back as read and the title loses its rank and arrow.
        QCOMPARE(gridRows(), (QStringList{"1|a", "2|b", "3|c", "4|d"}));
        QCOMPARE(title(0), QStringLiteral("Id"));
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
    }

    // F4 sorts by the current cell's column; ties keep their order as read, so the two 'birch'
    // records stay 2, 3 both ascending and descending, until Shift+F4 on Stamp adds it as a second
    // key and puts 3 (2022) before 2 (2023).
    void theSortKeySortsByTheCurrentColumnAndShiftAddsOne()
    {
        TempDatabase db;
        db.insert({QStringLiteral("pine"), {}, QStringLiteral("20240101_000000")});
        db.insert({QStringLiteral("birch"), {}, QStringLiteral("20230101_000000")});
        db.insert({QStringLiteral("birch"), {}, QStringLiteral("20220101_000000")});
        ProgramFixture program(db);
        program.start();
        DBGrid* grid = browser()->DBGrid1;
        QVERIFY(grid->horizontalHeader()->toolTip().contains(QStringLiteral("F4")));
        browser()->show();
        QVERIFY(QTest::qWaitForWindowActive(browser()));
        grid->setFocus();
        // Column 1 is current, so F4 sorts by the keywords.
        grid->setCurrentIndex(grid->model()->index(0, 1));

        QTest::keyClick(grid, Qt::Key_F4);
        QCOMPARE(gridRows(), (QStringList{"2|birch", "3|birch", "1|pine"}));
        QTest::keyClick(grid, Qt::Key_F4);
        QCOMPARE(gridRows(), (QStringList{"1|pine", "2|birch", "3|birch"}));
        const int stamp = int(grid->dataSource()->fieldNames().indexOf(QStringLiteral("Stamp")));
        grid->setCurrentIndex(grid->model()->index(0, stamp));
        QTest::keyClick(grid, Qt::Key_F4, Qt::ShiftModifier);
        QCOMPARE(gridRows(), (QStringList{"1|pine", "3|birch", "2|birch"}));
        browser()->hide();
        QVERIFY2(program.boxes.problems().isEmpty(), qPrintable(program.boxes.problems()));
    }

    // The close button must end the running event loop with code 0: the click is posted on a zero
    // timer so that it runs inside exec(), and the safety net's exit code 1 after 5 s fails the
    // comparison instead of leaving the test hanging.
    void closeButtonEndsTheEventLoop()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        browser()->show();
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        QTimer click;
        click.setSingleShot(true);
        QObject::connect(&click, &QTimer::timeout, browser()->SpdBtnHoofdmenu,
                         [] { QTest::mouseClick(Kampelorivandra_tab1TableF1->SpdBtnHoofdmenu, Qt::LeftButton); });
        click.start(0);
        QTimer safetyNet; // only ends a loop that the click did not end
        safetyNet.setSingleShot(true);
        QObject::connect(&safetyNet, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        safetyNet.start(5000);
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!browser()->isVisible());
    }
};

// QTEST_MAIN makes the application and runs each private slot as a test; the moc include is needed
// for the Q_OBJECT class defined in this source.
QTEST_MAIN(BrowserTest)
#include "BrowserTest.moc"
