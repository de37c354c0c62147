// The filter window driven offscreen: its controls, its lists, the filter
// that its controls make, and the statement that SQL SHOW puts into the memo.
// Nothing here reads the database, so every case runs on one program on a
// database file; each case finds the window as it was created.

#include "tests/filter/FilterDriving.h"
#include "tests/support/FilterBuilder.h"
#include "tests/support/ProgramFixture.h"
#include "toolkit/ClientArea.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <memory>

using namespace FilterDriving;

namespace {

// First memo line that every SQL SHOW case expects; the statement's WHERE, ORDER BY and closing
// lines follow it.
const QString kSelect = QStringLiteral("SELECT * FROM Kampelorivandra_tab1");

} // namespace

// One program and one database serve all cases, so the checks only read the window and its
// controls; init() returns the window to its first state before each case.
class FilterWindowTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    // The program, once for every case, and the window as created.
    void initTestCase()
    {
        // The database is made first because the fixture is built on it; cleanupTestCase releases
        // them in the reverse order.
        db_ = std::make_unique<TempDatabase>();
        program_ = std::make_unique<ProgramFixture>(*db_);
        program_->start();
        // These checks run before anything is picked or typed, so they record the state that
        // resetWindow must restore for each later case.
        TKampelorivandra_tab1FilterF1* w = filter();
        QVERIFY(w->Mw.isEmpty());
        QVERIFY(w->MemoSql->toPlainText().isEmpty());
        for (QComboBox* list : w->findChildren<QComboBox*>()) {
            QVERIFY2(list->currentIndex() == -1, qPrintable(list->objectName()));
            QVERIFY2(list->currentText().isEmpty(), qPrintable(list->objectName()));
        }
        // Only the value edits match the ^EdtWaarde pattern, one per condition row, so 12 here
        // means no row is missing or duplicated.
        const QList<QLineEdit*> values = w->findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^EdtWaarde")));
        QCOMPARE(values.size(), 12);
        for (QLineEdit* edit : values)
            QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        // The first control in the tab order has the focus when the window
        // first opens. The window then stays shown for every case: the test
        // platform does not make a window active again once it was hidden.
        w->show();
        // Focus only settles once the window is active, so the focus check and the later keyboard
        // cases wait for this.
        QVERIFY(QTest::qWaitForWindowActive(w));
        // EdtWaarde02, not EdtWaarde01, leads the tab order, as the first entry of the list in
        // tabOrderAsDesigned shows.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->EdtWaarde02));
    }
    // Runs before every case, so settings made by one case never reach the next.
    void init() { resetWindow(); }
    void cleanupTestCase()
    {
        // The window was kept shown since initTestCase, so it is hidden here before the program
        // that owns it is torn down.
        filter()->hide();
        // The box problems are read while program_ still exists; the checks come after both resets
        // so that a failing QVERIFY, which returns at once, cannot skip the teardown.
        const QString boxes = program_->boxes.problems();
        program_.reset();
        db_.reset();
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes));
        // Read only after program_ is gone, so problems from its ended run are included.
        const QString problems = ProgramFixture::takeProblemsOfEndedRuns();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void windowAsDesigned()
    {
        // Checks the window as a whole: title, scrolled client area and font.
        TKampelorivandra_tab1FilterF1* w = filter();
        QCOMPARE(w->windowTitle(), QStringLiteral("Kampelorivandra_tab1FilterF1"));
        // The window is shown on the test's small screen, which it fits by
        // scrolling its client area; that is as large as its controls reach,
        // the statement memo lowest of them.
        const QSize least = ClientArea::scrollAreaOf(w)->widget()->minimumSize();
        const QRect memo = w->MemoSql->geometry();
        QCOMPARE(least.height(), memo.y() + memo.height());
        QVERIFY(least.width() >= memo.x() + memo.width());
        QCOMPARE(w->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(w->font().pixelSize(), 12);
        QVERIFY(!w->font().bold());
    }

    // Each table row gives the tops of one condition row's label, field list, comparison list and
    // value edit, and the rectangle of the connector list that comes before that row.
    void conditionRowAsDesigned_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("labelTop");
        QTest::addColumn<int>("fieldTop");
        QTest::addColumn<int>("comparisonTop");
        QTest::addColumn<int>("valueTop");
        QTest::addColumn<QString>("connector");
        QTest::addColumn<QRect>("connectorRect");
        QTest::newRow("01 has no connector") << 1 << 46 << 43 << 43 << 43 << "" << QRect();
        QTest::newRow("02") << 2 << 71 << 68 << 68 << 68 << "CmbxAndOr01" << QRect(82, 68, 55, 23);
        QTest::newRow("03") << 3 << 96 << 93 << 93 << 93 << "CmbxAndOr02" << QRect(82, 93, 55, 23);
        QTest::newRow("04") << 4 << 121 << 118 << 118 << 118 << "CmbxAndOr03" << QRect(82, 118, 55, 23);
        QTest::newRow("05 connector in the gap")
            << 5 << 176 << 173 << 173 << 173 << "CmbxAndOr04" << QRect(82, 147, 55, 23);
        QTest::newRow("06") << 6 << 201 << 198 << 198 << 198 << "CmbxAndOr05" << QRect(78, 198, 55, 23);
        QTest::newRow("07") << 7 << 222 << 227 << 227 << 227 << "CmbxAndOr06" << QRect(78, 227, 55, 23);
        QTest::newRow("08 comparison lower")
            << 8 << 254 << 250 << 254 << 250 << "CmbxAndOr07" << QRect(78, 251, 55, 23);
        QTest::newRow("09 connector in the gap")
            << 9 << 325 << 322 << 322 << 322 << "CmbxAndOr08" << QRect(78, 296, 55, 23);
        QTest::newRow("10") << 10 << 350 << 347 << 347 << 347 << "CmbxAndOr09" << QRect(78, 347, 55, 23);
        QTest::newRow("11") << 11 << 371 << 376 << 376 << 376 << "CmbxAndOr10" << QRect(78, 376, 55, 23);
        QTest::newRow("12 comparison lower")
            << 12 << 403 << 399 << 403 << 399 << "CmbxAndOr11" << QRect(78, 400, 55, 23);
    }
    // Finds each control of one row by its name plus the two-digit row number, then checks its
    // geometry, list size and that the lists cannot be typed into.
    void conditionRowAsDesigned()
    {
        QFETCH(int, row);
        QFETCH(int, labelTop);
        QFETCH(int, fieldTop);
        QFETCH(int, comparisonTop);
        QFETCH(int, valueTop);
        QFETCH(QString, connector);
        QFETCH(QRect, connectorRect);
        // Pads the row number to two digits, e.g. row 5 gives "05", so the names become LblFilt05,
        // CmbxVeld05 and so on.
        const QString nn = QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0'));

        auto* label = filter()->findChild<QLabel*>(QStringLiteral("LblFilt") + nn);
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Filter") + nn);
        QCOMPARE(label->geometry(), QRect(16, labelTop, 56, 15));
        auto* field = filter()->findChild<QComboBox*>(QStringLiteral("CmbxVeld") + nn);
        QVERIFY(field);
        QCOMPARE(field->geometry(), QRect(147, fieldTop, 145, 23));
        QCOMPARE(field->maxVisibleItems(), 11);
        QVERIFY(!field->isEditable());
        auto* comparison = filter()->findChild<QComboBox*>(QStringLiteral("CmbxVerg") + nn);
        QVERIFY(comparison);
        QCOMPARE(comparison->geometry(), QRect(307, comparisonTop, 145, 23));
        QCOMPARE(comparison->maxVisibleItems(), 11);
        QVERIFY(!comparison->isEditable());
        auto* value = filter()->findChild<QLineEdit*>(QStringLiteral("EdtWaarde") + nn);
        QVERIFY(value);
        QCOMPARE(value->geometry(), QRect(469, valueTop, 121, 23));
        QVERIFY(value->text().isEmpty());

        // Row 1 has no connector before it, and no list numbered 00 may exist in its place.
        if (connector.isEmpty()) {
            QVERIFY(!filter()->findChild<QComboBox*>(QStringLiteral("CmbxAndOr00")));
        } else {
            auto* list = filter()->findChild<QComboBox*>(connector);
            QVERIFY(list);
            QCOMPARE(list->geometry(), connectorRect);
            QCOMPARE(list->maxVisibleItems(), 3);
            QVERIFY(!list->isEditable());
        }
    }

    // Controls outside the condition rows: headings, bracket labels, the two buttons, the memo,
    // and the five sort rows with their direction lists.
    void fixedControlAsDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("pixelHeight");
        QTest::addColumn<bool>("bold");
        QTest::newRow("LblFiltersKop") << "LblFiltersKop" << QRect(16, 8, 70, 18) << "FILTERS" << 16 << true;
        QTest::newRow("LblVeldKop") << "LblVeldKop" << QRect(158, 25, 35, 16) << "Field" << 12 << true;
        QTest::newRow("LblVergelijkingKop")
            << "LblVergelijkingKop" << QRect(307, 25, 70, 16) << "Comparison" << 12 << true;
        QTest::newRow("LblWaardeKop") << "LblWaardeKop" << QRect(481, 25, 35, 16) << "Value" << 12 << true;
        QTest::newRow("LblSorteervolgorde")
            << "LblSorteervolgorde" << QRect(626, 25, 70, 16) << "Sort order" << 12 << true;
        QTest::newRow("LblAscDesc without member")
            << "LblAscDesc" << QRect(782, 25, 56, 16) << "Asc/Desc" << 12 << true;
        QTest::newRow("LblHaakLinks01") << "LblHaakLinks01" << QRect(8, 45, 10, 18) << "(" << 16 << true;
        QTest::newRow("LblHaakRechts01") << "LblHaakRechts01" << QRect(607, 120, 10, 18) << ")" << 16 << true;
        QTest::newRow("LblHaakLinks02") << "LblHaakLinks02" << QRect(8, 175, 10, 18) << "(" << 16 << true;
        QTest::newRow("LblHaakRechts02") << "LblHaakRechts02" << QRect(607, 256, 10, 18) << ")" << 16 << true;
        QTest::newRow("LblHaakLinks03") << "LblHaakLinks03" << QRect(8, 324, 10, 18) << "(" << 16 << true;
        QTest::newRow("LblHaakRechts03") << "LblHaakRechts03" << QRect(607, 401, 10, 18) << ")" << 16 << true;
        QTest::newRow("SpdBtnSqlTonen") << "SpdBtnSqlTonen" << QRect(16, 468, 95, 22) << "SQL SHOW" << 16 << true;
        QTest::newRow("SpdBtnSqlUitvoeren")
            << "SpdBtnSqlUitvoeren" << QRect(125, 468, 134, 22) << "SQL EXECUTE" << 16 << true;
        QTest::newRow("MemoSql") << "MemoSql" << QRect(16, 504, 818, 200) << "" << 12 << false;
        // The sort rows line up with the first five condition rows: top = 43 + 25 * (k - 1), so k
        // = 3 gives 93, the field top of row 3.
        for (int k = 1; k <= 5; ++k) {
            const int top = 43 + 25 * (k - 1);
            const QString sort = QStringLiteral("CmbxSort%1").arg(k);
            const QString direction = QStringLiteral("CmbAscDesc%1").arg(k);
            QTest::newRow(qPrintable(sort)) << sort << QRect(623, top, 145, 23) << "" << 12 << false;
            QTest::newRow(qPrintable(direction)) << direction << QRect(774, top, 60, 23) << "" << 12 << false;
        }
    }
    // Checks geometry and font for every control, and further properties only where the control's
    // type has them.
    void fixedControlAsDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QRect, rect);
        QFETCH(QString, caption);
        QFETCH(int, pixelHeight);
        QFETCH(bool, bold);
        auto* control = filter()->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->geometry(), rect);
        QCOMPARE(control->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(control->font().pixelSize(), pixelHeight);
        QCOMPARE(control->font().bold(), bold);
        // A caption is compared only on labels and buttons; the memo and the lists carry an empty
        // caption that is never checked.
        if (auto* label = qobject_cast<QLabel*>(control))
            QCOMPARE(label->text(), caption);
        // The buttons take no focus, which is why neither button appears in the tab walk.
        if (auto* button = qobject_cast<SpeedButton*>(control)) {
            QCOMPARE(button->caption(), caption);
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        }
        if (auto* list = qobject_cast<QComboBox*>(control)) {
            QCOMPARE(list->maxVisibleItems(), 11);
            QVERIFY(!list->isEditable());
        }
    }

    // All six bracket labels must fill their background, or the aqua Window colour would never be
    // painted.
    void bracketsAreRedOnAqua()
    {
        for (QLabel* label : {filter()->LblHaakLinks01, filter()->LblHaakRechts01, filter()->LblHaakLinks02,
                              filter()->LblHaakRechts02, filter()->LblHaakLinks03, filter()->LblHaakRechts03}) {
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::red));
            QCOMPARE(label->palette().color(QPalette::Window), QColor(0, 255, 255));
            QVERIFY(label->autoFillBackground());
        }
    }

    // The memo wraps at the widget's width with no scroll bars and stays editable; a value edit
    // must keep a 40000-character text unchanged.
    void memoWrapsWithoutScrollBarsAndValuesHaveNoLengthLimit()
    {
        QCOMPARE(filter()->MemoSql->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(filter()->MemoSql->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(filter()->MemoSql->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!filter()->MemoSql->isReadOnly());
        QVERIFY(filter()->MemoSql->toPlainText().isEmpty());
        // 40000 is above QLineEdit's default maximum length of 32767, so this passes only when the
        // window raises the edit's limit.
        const QString longValue(40000, u'7');
        filter()->EdtWaarde07->setText(longValue);
        QCOMPARE(filter()->EdtWaarde07->text(), longValue);
    }

    // Tabs from the first control through all 58 controls: 12 value edits, 12 field lists, 12
    // comparison lists, 11 connectors, 5 sort lists, 5 direction lists and the memo.
    void tabOrderAsDesigned()
    {
        const QStringList expected{
            "EdtWaarde02", "CmbxVerg02",  "CmbxVeld02",  "CmbxAndOr01", "EdtWaarde01", "CmbxVerg01",  "CmbxVeld01",
            "EdtWaarde03", "CmbxVerg03",  "CmbxVeld03",  "CmbxAndOr02", "CmbxAndOr03", "EdtWaarde05", "CmbxVerg05",
            "CmbxVeld05",  "CmbxAndOr04", "EdtWaarde04", "CmbxVerg04",  "CmbxVeld04",  "EdtWaarde06", "CmbxVerg06",
            "CmbxVeld06",  "CmbxAndOr05", "EdtWaarde08", "CmbxVerg08",  "CmbxVeld08",  "CmbxAndOr07", "EdtWaarde07",
            "CmbxVerg07",  "CmbxVeld07",  "EdtWaarde09", "CmbxVerg09",  "CmbxVeld09",  "CmbxAndOr08", "CmbxAndOr06",
            "MemoSql",     "CmbxSort1",   "CmbxSort2",   "CmbxSort3",   "CmbxSort4",   "CmbxSort5",   "EdtWaarde10",
            "CmbxVerg10",  "CmbxVeld10",  "CmbxAndOr09", "EdtWaarde12", "CmbxVerg12",  "CmbxVeld12",  "CmbxAndOr11",
            "EdtWaarde11", "CmbxVerg11",  "CmbxVeld11",  "CmbxAndOr10", "CmbAscDesc1", "CmbAscDesc2", "CmbAscDesc4",
            "CmbAscDesc3", "CmbAscDesc5"};
        // Key clicks move focus only inside the active window, which initTestCase made active and
        // kept shown.
        QVERIFY(filter()->isActiveWindow());
        filter()->EdtWaarde02->setFocus();
        QStringList walked;
        // The loop runs expected.size() + 1 times, so the last Tab must bring focus back to
        // EdtWaarde02.
        for (qsizetype i = 0; i <= expected.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            walked << focused->objectName();
            // Each Tab is sent to whichever control holds the focus now, so the walk follows the
            // window's real tab chain.
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // The walk starts at the first control and comes round to it again.
        QCOMPARE(walked, expected + QStringList{expected.first()});
    }

    // Every list starts with no choice, and each kind of list holds exactly its own items.
    void listsHoldTheirItemsAndNoneIsChosen()
    {
        const QStringList fields{"", "Id", "Steekweoorden", "Aantek", "Stamp"};
        // Each comparison caption is padded so that its operator starts at column 45; the checks
        // below depend on that.
        const QStringList comparisons{
            "",
            "Equal                                        =",
            "Not equal                                    <>",
            "Greater than                                 >",
            "Greater than or equal                        >=",
            "Smaller                                      <",
            "Smaller or equal                             <=",
            "Like                                         like",
            "Not like                                     not like",
            "Is null                                      is null",
            "Is not null                                  is not null",
        };
        // Collects a list's item texts in order, so whole lists can be compared at once.
        auto items = [](const QComboBox* list) {
            QStringList out;
            for (int i = 0; i < list->count(); ++i)
                out << list->itemText(i);
            return out;
        };
        int fieldLists = 0;
        int connectorLists = 0;
        for (QComboBox* list : filter()->findChildren<QComboBox*>()) {
            const QString name = list->objectName();
            QVERIFY2(list->currentIndex() == -1, qPrintable(name));
            QVERIFY2(list->currentText().isEmpty(), qPrintable(name));
            if (name.startsWith(QLatin1String("CmbxVeld")) || name.startsWith(QLatin1String("CmbxSort"))) {
                QCOMPARE(items(list), fields);
                ++fieldLists;
            } else if (name.startsWith(QLatin1String("CmbxVerg"))) {
                QCOMPARE(items(list), comparisons);
            } else if (name.startsWith(QLatin1String("CmbxAndOr"))) {
                QCOMPARE(items(list), (QStringList{"", "And", "Or"}));
                ++connectorLists;
            } else {
                QVERIFY2(name.startsWith(QLatin1String("CmbAscDesc")), qPrintable(name));
                QCOMPARE(items(list), (QStringList{"Asc", "Desc"}));
            }
        }
        // 17 field lists are the 12 CmbxVeld lists plus the 5 CmbxSort lists, which share the same
        // items.
        QCOMPARE(fieldLists, 17);
        QCOMPARE(connectorLists, 11);
        // Index 0 is skipped because the empty entry has no operator.
        for (qsizetype i = 1; i < comparisons.size(); ++i) {
            // The shortest item is "Equal" plus 40 spaces plus "=", 46 characters; the longest
            // ends in "is not null", 45 + 11 = 56.
            QVERIFY(comparisons[i].size() >= 46 && comparisons[i].size() <= 56);
            // operatorOf must give the text from column 45 on, e.g. "<>" for "Not equal".
            QCOMPARE(FilterStatements::operatorOf(comparisons[i]), comparisons[i].mid(45).trimmed());
            QVERIFY(comparisons[i].at(44) == u' ' && comparisons[i].at(45) != u' ');
        }
    }

    // CmbxVul works on any list, not only the window's own lists, so a plain local list is used
    // here.
    void fillingAppendsAndKeepsTheChoice()
    {
        QComboBox list;
        list.addItem(QStringLiteral("kept"));
        list.setCurrentIndex(-1);
        // The five items, from the empty entry to Stamp, go after the existing "kept" item, 1 + 5
        // = 6, and the empty choice of -1 is left as it was.
        filter()->CmbxVul(&list);
        QCOMPARE(list.count(), 6);
        QCOMPARE(list.itemText(0), QStringLiteral("kept"));
        QCOMPARE(list.itemText(5), QStringLiteral("Stamp"));
        QCOMPARE(list.currentIndex(), -1);
        // A second filling appends again: the list is never cleared.
        filter()->CmbxVul(&list);
        QCOMPARE(list.count(), 11);
        // Index 6 is the empty entry that opens the second filling, right after the first
        // filling's Stamp at index 5.
        QCOMPARE(list.itemText(6), QString());
        QCOMPARE(list.itemText(10), QStringLiteral("Stamp"));
    }

    // The direction lists have no empty entry, so once a direction is picked the list cannot
    // return to no choice.
    void directionCannotBeEmptiedAgain()
    {
        QVERIFY(filter()->isActiveWindow());
        filter()->CmbAscDesc2->setFocus();
        // From no choice (index -1), Down picks index 0, "Asc"; Up and Home then have nowhere to
        // go and keep it.
        QTest::keyClick(filter()->CmbAscDesc2, Qt::Key_Down);
        QCOMPARE(filter()->CmbAscDesc2->currentText(), QStringLiteral("Asc"));
        QTest::keyClick(filter()->CmbAscDesc2, Qt::Key_Up);
        QTest::keyClick(filter()->CmbAscDesc2, Qt::Key_Home);
        QCOMPARE(filter()->CmbAscDesc2->currentText(), QStringLiteral("Asc"));
    }

    // The user picks and types (settings); the window's filter then holds
    // exactly that, each row read from its own controls (rows), the
    // comparison by its operator.
    void controlsReachTheRows_data()
    {
        // Each setting names a control and what to pick or type; a comparison is named by its
        // caption alone, without its padded operator.
        QTest::addColumn<QStringList>("settings");
        // Each expected row shows the row number, then the connector, field, operator and value
        // between bars; sort rows show field and direction, and the wildcard comes last.
        QTest::addColumn<QStringList>("rows");
        // With nothing picked the filter still holds its wildcard row, and it is empty.
        QTest::newRow("nothing chosen") << QStringList{} << QStringList{"wildcard: "};
        // Rows 3 and 4 are left alone, so row 5 takes its connector from CmbxAndOr04, the list
        // just before it, not from CmbxAndOr01.
        QTest::newRow("worked example: row 5 reads the connector before it")
            << QStringList{"CmbxVeld01=Steekweoorden", "CmbxVerg01=Like",   "EdtWaarde01=oak",
                           "CmbxAndOr01=And",          "CmbxVeld02=Id",     "CmbxVerg02=Greater than or equal",
                           "EdtWaarde02=10",           "CmbxAndOr04=Or",    "CmbxVeld05=Aantek",
                           "CmbxVerg05=Like",          "EdtWaarde05=can't", "CmbxSort1=Stamp",
                           "CmbAscDesc1=Desc"}
            << QStringList{"1: |Steekweoorden|like|oak", "2: And|Id|>=|10", "5: Or|Aantek|like|can't",
                           "sort 1: Stamp|Desc", "wildcard: "};
        // Each row gets a different value, so a row read from a neighbour's controls would show
        // up. Rows 7 and 8 use null tests with no value typed, and sort row 3 has no direction.
        QTest::newRow("every row and sort row, each from its own controls")
            << QStringList{"CmbxVeld01=Id",
                           "CmbxVerg01=Equal",
                           "EdtWaarde01=1",
                           "CmbxAndOr01=And",
                           "CmbxVeld02=Stamp",
                           "CmbxVerg02=Equal",
                           "EdtWaarde02=2",
                           "CmbxAndOr02=Or",
                           "CmbxVeld03=Aantek",
                           "CmbxVerg03=Like",
                           "EdtWaarde03=3",
                           "CmbxAndOr03=Or",
                           "CmbxVeld04=Id",
                           "CmbxVerg04=Not equal",
                           "EdtWaarde04=4",
                           "CmbxAndOr04=And",
                           "CmbxVeld05=Id",
                           "CmbxVerg05=Greater than",
                           "EdtWaarde05=5",
                           "CmbxAndOr05=Or",
                           "CmbxVeld06=Steekweoorden",
                           "CmbxVerg06=Smaller",
                           "EdtWaarde06=6",
                           "CmbxAndOr06=And",
                           "CmbxVeld07=Stamp",
                           "CmbxVerg07=Is null",
                           "CmbxAndOr07=And",
                           "CmbxVeld08=Id",
                           "CmbxVerg08=Is not null",
                           "CmbxAndOr08=Or",
                           "CmbxVeld09=Aantek",
                           "CmbxVerg09=Not like",
                           "EdtWaarde09=9",
                           "CmbxAndOr09=And",
                           "CmbxVeld10=Id",
                           "CmbxVerg10=Smaller or equal",
                           "EdtWaarde10=10",
                           "CmbxAndOr10=Or",
                           "CmbxVeld11=Steekweoorden",
                           "CmbxVerg11=Greater than or equal",
                           "EdtWaarde11=11",
                           "CmbxAndOr11=And",
                           "CmbxVeld12=Stamp",
                           "CmbxVerg12=Equal",
                           "EdtWaarde12=12",
                           "CmbxSort1=Stamp",
                           "CmbAscDesc1=Desc",
                           "CmbxSort2=Id",
                           "CmbAscDesc2=Asc",
                           "CmbxSort3=Aantek",
                           "CmbxSort4=Steekweoorden",
                           "CmbAscDesc4=Desc",
                           "CmbxSort5=Id",
                           "CmbAscDesc5=Desc"}
            << QStringList{"1: |Id|=|1",
                           "2: And|Stamp|=|2",
                           "3: Or|Aantek|like|3",
                           "4: Or|Id|<>|4",
                           "5: And|Id|>|5",
                           "6: Or|Steekweoorden|<|6",
                           "7: And|Stamp|is null|",
                           "8: And|Id|is not null|",
                           "9: Or|Aantek|not like|9",
                           "10: And|Id|<=|10",
                           "11: Or|Steekweoorden|>=|11",
                           "12: And|Stamp|=|12",
                           "sort 1: Stamp|Desc",
                           "sort 2: Id|Asc",
                           "sort 3: Aantek|",
                           "sort 4: Steekweoorden|Desc",
                           "sort 5: Id|Desc",
                           "wildcard: "};
        // Picking the empty entry reads as no choice: row 1 keeps an empty field, row 2 an empty
        // connector, and sort row 1 does not appear at all.
        QTest::newRow("empty entries picked read as nothing chosen")
            << QStringList{"CmbxVeld01=",  "CmbxVerg01=Equal", "EdtWaarde01=x",
                           "CmbxAndOr01=", "CmbxVeld02=Id",    "CmbxSort1="}
            << QStringList{"1: ||=|x", "2: |Id||", "wildcard: "};
        // The value keeps its spaces, quotes, percent and underscore exactly as typed; quotes are
        // doubled only later, in the statement that SQL SHOW writes.
        QTest::newRow("value as typed") << QStringList{"CmbxVeld01=Steekweoorden", "EdtWaarde01= it's a 'b', %_; "}
                                        << QStringList{"1: |Steekweoorden|| it's a 'b', %_; ", "wildcard: "};
        // A direction alone still makes sort row 3, with an empty field.
        QTest::newRow("direction without sort field")
            << QStringList{"CmbAscDesc3=Desc"} << QStringList{"sort 3: |Desc", "wildcard: "};
    }
    void controlsReachTheRows()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, rows);
        // apply reports, as text, every setting it could not make; the comparison only means
        // something when that text is empty.
        const QString problems = apply(settings);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(FilterBuilder::describe(filter()->readInputs()), rows);
    }

    // SQL SHOW replaces whatever the memo held by the statement, one line a
    // memo line, and copies the browser's wildcard.
    void sqlShowWritesTheStatementIntoTheMemo_data()
    {
        // Both rows use the same settings; only the browser's wildcard changes, so every
        // difference in the lines comes from it.
        QTest::addColumn<QString>("wildcard");
        QTest::addColumn<QStringList>("lines");
        // Rows 1 and 2 both lie in the first bracket group, rows 1 to 4, so they share one pair of
        // brackets. Row 5 opens the second group with Or before its bracket. A like value gets the
        // wildcard on both ends, and its quote is doubled: can't becomes '%can''t%'.
        QTest::newRow("worked example") << "%" << QStringList{kSelect, "WHERE (",  "Steekweoorden like '%oak%'",
                                                              "And",   "Id >= 10", ")",
                                                              "Or",    "(",        "Aantek like '%can''t%'",
                                                              ")",     "ORDER BY", "Stamp Desc",
                                                              ";"};
        // With "*" the like values become '*oak*' and '*can''t*'; all other lines stay the same.
        QTest::newRow("the browser's wildcard")
            << "*" << QStringList{kSelect, "WHERE (", "Steekweoorden like '*oak*'", "And", "Id >= 10", ")",
                                  "Or",    "(",       "Aantek like '*can''t*'",     ")",   "ORDER BY", "Stamp Desc",
                                  ";"};
    }
    void sqlShowWritesTheStatementIntoTheMemo()
    {
        QFETCH(QString, wildcard);
        QFETCH(QStringList, lines);
        // The browser's wildcard is saved and set back right after the click, before any QVERIFY
        // can return early and leave it changed for later cases.
        const QString kept = browser()->Mw;
        browser()->Mw = wildcard;
        // The memo is filled first so the case shows that SQL SHOW replaces its text rather than
        // appending to it.
        filter()->MemoSql->setPlainText(QStringLiteral("typed by the user\nand replaced"));
        const QString problems = apply({"CmbxVeld01=Steekweoorden", "CmbxVerg01=Like", "EdtWaarde01=oak",
                                        "CmbxAndOr01=And", "CmbxVeld02=Id", "CmbxVerg02=Greater than or equal",
                                        "EdtWaarde02=10", "CmbxAndOr04=Or", "CmbxVeld05=Aantek", "CmbxVerg05=Like",
                                        "EdtWaarde05=can't", "CmbxSort1=Stamp", "CmbAscDesc1=Desc"});
        QTest::mouseClick(filter()->SpdBtnSqlTonen, Qt::LeftButton);
        browser()->Mw = kept;
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(memoText(), lines);
        // After the click the window's Mw holds the wildcard taken from the browser.
        QCOMPARE(filter()->Mw, wildcard);
    }

private:
    // db_ is declared first, so by default it would also be destroyed after program_, which is
    // built on it; cleanupTestCase resets both explicitly in that same order.
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<ProgramFixture> program_;
};

// The class is declared in this source file, so the moc output for its Q_OBJECT must be included
// here.
QTEST_MAIN(FilterWindowTest)
#include "FilterWindowTest.moc"
