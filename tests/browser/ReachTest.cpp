// Every control of the five windows within reach on a laptop's screen of
// 1366 by 768 pixels and on a desktop's of 1920 by 1080, at the scale the
// suite gives (1, 1.25, 1.5 and 2): shown maximised as the program shows
// them, a window whose controls do not fit scrolls, every control can be
// scrolled into view, and the control that takes the focus, by Tab or by a
// key, is scrolled into view by itself. A window whose controls fit shows
// them as they are, without scroll bars.

#include "browser/Kampelorivandra_tab1TableU1.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/ClientArea.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The window's own controls that are shown: labels, edits, lists, buttons,
// the grid, the lists and the page, by the kinds their names begin with.
QList<QWidget*> shownControls(QWidget* window)
{
    static const QRegularExpression kind(
        QStringLiteral("^(Lbl|Edt|Rdt|Cmbx?|SpdBtn|SpeedBtn|BitBtn|Memo?|Lst|DBGrid|PageControl|TabSheet)"));
    QList<QWidget*> controls;
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (kind.match(c->objectName()).hasMatch() && c->isVisibleTo(window))
            controls << c;
    }
    return controls;
}

// Empty when control shows in area's view as much as it can: all of it; or,
// along a side longer than the view, at least half a view of it and, in a
// text field or the grid, the caret or current cell. A part that lies
// outside the client area was never meant to show.
QString unreached(QScrollArea* area, QWidget* control)
{
    QWidget* client = area->widget();
    const QRect target = QRect(control->mapTo(client, QPoint(0, 0)), control->size()) & client->rect();
    const QRect view(client->mapFrom(area->viewport(), QPoint(0, 0)), area->viewport()->size());
    const QRect seen = target & view;
    const auto enough = [](int seenPart, int whole, int viewPart) {
        return whole <= viewPart ? seenPart == whole : 2 * seenPart >= viewPart;
    };
    const QRect caret = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const bool hasCaret = caret != control->QWidget::inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const bool caretSeen = !hasCaret || !caret.isValid() || !control->rect().intersects(caret)
        || view.contains(QRect(control->mapTo(client, caret.topLeft()), caret.size()) & target);
    if (enough(seen.width(), target.width(), view.width()) && enough(seen.height(), target.height(), view.height())
        && caretSeen)
        return {};
    return QStringLiteral("%1 shows %2x%3 of %4x%5 in a view of %6x%7%8")
        .arg(control->objectName())
        .arg(seen.width())
        .arg(seen.height())
        .arg(target.width())
        .arg(target.height())
        .arg(view.width())
        .arg(view.height())
        .arg(caretSeen ? QString() : QStringLiteral(", its caret out of view"));
}

// Where the controls of window end on area's client area, in its
// coordinates; the page control and its page grow with the window.
QPoint controlsEnd(QScrollArea* area, QWidget* window)
{
    static const QRegularExpression growing(QStringLiteral("^(PageControl|TabSheet)"));
    QPoint end(0, 0);
    for (QWidget* c : shownControls(window)) {
        if (growing.match(c->objectName()).hasMatch())
            continue;
        const QPoint far = c->mapTo(area->widget(), QPoint(c->width(), c->height()));
        end = QPoint(std::max(end.x(), far.x()), std::max(end.y(), far.y()));
    }
    return end;
}

// Drags area's scroll bars, as far as they go, to put control's top left
// corner at the view's.
void scrollTo(QScrollArea* area, QWidget* control)
{
    const QPoint at = control->mapTo(area->widget(), QPoint(0, 0));
    area->horizontalScrollBar()->setValue(at.x());
    area->verticalScrollBar()->setValue(at.y());
}

// Shows w maximised, as the program does, and returns its scroll area once
// w is active; none when it never became active.
QScrollArea* showMaximised(QWidget* w)
{
    w->showMaximized();
    if (!QTest::qWaitForWindowActive(w))
        return nullptr;
    QApplication::processEvents();
    return ClientArea::scrollAreaOf(w);
}

// The program on a database of one record, and one of its windows shown
// maximised as the program shows it.
struct ShownMaximised {
    explicit ShownMaximised(const QString& name)
    {
        db.insert({QStringLiteral("a"), {}, {}});
        program.start();
        window = ProgramFixture::window(name);
        area = showMaximised(window);
    }
    ~ShownMaximised() { window->hide(); }
    ShownMaximised(const ShownMaximised&) = delete;
    ShownMaximised& operator=(const ShownMaximised&) = delete;

    TempDatabase db;
    ProgramFixture program{db};
    QWidget* window = nullptr;
    QScrollArea* area = nullptr; // none when the window never became active
};

// Counts the font and palette changes that reach the widgets it watches.
class ChangeCounter : public QObject {
public:
    int changes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
            ++changes;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class ReachTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSizeF pixels = QSizeF(screen->size()) * screen->devicePixelRatio();
        const auto is = [&pixels](int width, int height) {
            return std::abs(pixels.width() - width) <= 1 && std::abs(pixels.height() - height) <= 1;
        };
        QVERIFY2(is(1366, 768) || is(1920, 1080), "run with the laptop's or the desktop's screen configuration");
    }

    void windows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("browser") << "browser";
        QTest::newRow("editor") << "editor";
        QTest::newRow("filter") << "filter";
        QTest::newRow("history") << "history";
        QTest::newRow("deleted records") << "deleted records";
    }

    // Maximised, the window lies on the screen; where its client area is
    // larger than the window, scroll bars show, and each control can be
    // scrolled into view.
    void everyControlCanBeScrolledTo_data() { windows_data(); }
    void everyControlCanBeScrolledTo()
    {
        QFETCH(QString, window);
        const ShownMaximised shown(window);
        QWidget* w = shown.window;
        QScrollArea* area = shown.area;
        QVERIFY(area);
        const QRect available = w->screen()->availableGeometry();
        const QRect frame = w->frameGeometry();
        // At a scale of a fraction, a whole screen of pixels rounds to one
        // more in the window's size than in the screen's.
        const qreal ratio = w->devicePixelRatio();
        const int rounding = ratio == std::floor(ratio) ? 0 : 1;
        QVERIFY2(available.adjusted(0, 0, rounding, rounding).contains(frame),
                 qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(available.width())
                                .arg(available.height())));
        const QSize least = area->widget()->minimumSize();
        const QSize view = area->maximumViewportSize();
        QCOMPARE(area->horizontalScrollBar()->isVisible(), least.width() > view.width());
        QCOMPARE(area->verticalScrollBar()->isVisible(), least.height() > area->viewport()->height());

        QStringList problems;
        const QList<QWidget*> controls = shownControls(w);
        QVERIFY(controls.size() > 5);
        for (QWidget* c : controls) {
            scrollTo(area, c);
            const QString problem = unreached(area, c);
            if (!problem.isEmpty())
                problems << problem;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // Maximised, the window scrolls along a side only where one of its
    // controls would otherwise lie beyond the view: a client area larger
    // than the controls on it is no reason to scroll.
    void scrollBarsOnlyWhereAControlLiesBeyondTheView_data() { windows_data(); }
    void scrollBarsOnlyWhereAControlLiesBeyondTheView()
    {
        QFETCH(QString, window);
        const ShownMaximised shown(window);
        QScrollArea* area = shown.area;
        QVERIFY(area);
        const QPoint end = controlsEnd(area, shown.window);
        const QSize view = area->viewport()->size();
        const QString where = QStringLiteral("controls end at %1,%2 in a view of %3x%4")
                                  .arg(end.x())
                                  .arg(end.y())
                                  .arg(view.width())
                                  .arg(view.height());
        QVERIFY2(area->horizontalScrollBar()->isVisible() == (end.x() > view.width()), qPrintable(where));
        QVERIFY2(area->verticalScrollBar()->isVisible() == (end.y() > view.height()), qPrintable(where));
    }

    // A window of a designed size larger than it is shown at: its scroll
    // bars follow where its visible controls end, a layout's margins
    // included, and not the designed size.
    void scrollBarsFollowWhereTheControlsEnd_data()
    {
        QTest::addColumn<QRect>("control");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("onAPage");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("within the window") << QRect(10, 10, 200, 100) << false << false << false << false;
        QTest::newRow("past the right edge") << QRect(10, 10, 350, 100) << false << false << true << false;
        QTest::newRow("past the bottom edge") << QRect(10, 10, 100, 250) << false << false << false << true;
        QTest::newRow("past both edges") << QRect(10, 10, 350, 250) << false << false << true << true;
        QTest::newRow("hidden past both edges") << QRect(10, 10, 350, 250) << true << false << false << false;
        QTest::newRow("on a page, within the margins") << QRect(0, 0, 200, 50) << false << true << false << false;
        QTest::newRow("on a page, into the right margin") << QRect(0, 0, 270, 50) << false << true << true << false;
    }
    void scrollBarsFollowWhereTheControlsEnd()
    {
        QFETCH(QRect, control);
        QFETCH(bool, hidden);
        QFETCH(bool, onAPage);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        QWidget window;
        window.resize(300, 200);
        auto* always = new QLabel(QStringLiteral("always"), &window);
        always->setGeometry(10, 10, 100, 50);
        QWidget* client = ClientArea::install(&window, QSize(600, 400));
        QWidget* parent = client;
        if (onAPage) {
            auto* layout = new QVBoxLayout(client);
            layout->setContentsMargins(20, 20, 20, 20);
            auto* pages = new QTabWidget;
            layout->addWidget(pages);
            parent = new QWidget;
            pages->addTab(parent, QStringLiteral("page"));
        }
        auto* measured = new QLineEdit(parent);
        measured->setGeometry(control);
        measured->setHidden(hidden);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Shown, the window is as large as its controls; the user makes it smaller.
        window.resize(300, 200);
        QApplication::processEvents();
        QScrollArea* area = ClientArea::scrollAreaOf(&window);
        QCOMPARE(area->horizontalScrollBar()->isVisible(), horizontal);
        QCOMPARE(area->verticalScrollBar()->isVisible(), vertical);
        // What lies beyond the view can be scrolled to.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        if (!hidden) {
            const QPoint far = measured->mapTo(area->viewport(), QPoint(measured->width(), measured->height()));
            QVERIFY(far.x() <= area->viewport()->width());
            QVERIFY(far.y() <= area->viewport()->height());
        }
    }

    // Tab brings each control it stops at into view, forwards and back.
    void tabScrollsTheFocusIntoView_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("backward");
        for (const char* name : {"browser", "editor", "filter", "history"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, Tab").arg(QLatin1String(name)))) << name << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, Shift+Tab").arg(QLatin1String(name)))) << name << true;
        }
    }
    void tabScrollsTheFocusIntoView()
    {
        QFETCH(QString, window);
        QFETCH(bool, backward);
        const ShownMaximised shown(window);
        QScrollArea* area = shown.area;
        QVERIFY(area);
        QStringList problems;
        QStringList visited;
        for (int i = 0; i < 70; ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (visited.contains(focused->objectName()))
                break; // round once
            visited << focused->objectName();
            const QString problem = unreached(area, focused);
            if (!problem.isEmpty())
                problems << problem;
            QTest::keyClick(focused, backward ? Qt::Key_Backtab : Qt::Key_Tab,
                            backward ? Qt::ShiftModifier : Qt::NoModifier);
        }
        QVERIFY(visited.size() >= 3);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // A key that puts the focus elsewhere scrolls it into view too: Ctrl+F
    // with the browser scrolled to its far corner. With the search box in
    // view already, nothing moves.
    void findKeyScrollsTheSearchBoxIntoView_data()
    {
        QTest::addColumn<bool>("farCorner");
        QTest::newRow("scrolled to the far corner") << true;
        QTest::newRow("in view already") << false;
    }
    void findKeyScrollsTheSearchBoxIntoView()
    {
        QFETCH(bool, farCorner);
        const ShownMaximised shown(QStringLiteral("browser"));
        QScrollArea* area = shown.area;
        QVERIFY(area);
        if (farCorner) {
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        } else {
            // The top left corner, where the search box is: the grid that has
            // the focus may have been scrolled to, away from it.
            area->horizontalScrollBar()->setValue(0);
            area->verticalScrollBar()->setValue(0);
        }
        const QPoint before(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
        const QPoint after(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
        QLineEdit* search = Kampelorivandra_tab1TableF1->EdtZoek;
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));
        const QString problem = unreached(area, search);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (!farCorner)
            QCOMPARE(after, before);
    }

    // A control moved onto the client area keeps the window's font and
    // palette all along: a drop-down list whose font changes builds its
    // list's popup, which made the program's start measurably slower.
    void controlsKeepTheWindowsFontAndPalette_data()
    {
        QTest::addColumn<bool>("ownFont");
        QTest::addColumn<bool>("ownPalette");
        QTest::newRow("the application's") << false << false;
        QTest::newRow("a font of the window's own") << true << false;
        QTest::newRow("a palette of the window's own") << false << true;
    }
    void controlsKeepTheWindowsFontAndPalette()
    {
        QFETCH(bool, ownFont);
        QFETCH(bool, ownPalette);
        QWidget window;
        if (ownFont)
            window.setFont(QFont(QStringLiteral("Serif"), 17));
        if (ownPalette) {
            QPalette palette = window.palette();
            palette.setColor(QPalette::Base, Qt::yellow);
            window.setPalette(palette);
        }
        const QList<QWidget*> controls{new QComboBox(&window), new QLineEdit(&window), new QLabel(&window)};
        ChangeCounter counter;
        for (QWidget* control : controls)
            control->installEventFilter(&counter);
        ClientArea::install(&window, QSize(300, 200));
        QCOMPARE(counter.changes, 0);
        for (QWidget* control : controls) {
            QCOMPARE(control->font(), window.font());
            QCOMPARE(control->palette().color(QPalette::Base), window.palette().color(QPalette::Base));
            QCOMPARE(control->parentWidget(), ClientArea::scrollAreaOf(&window)->widget());
        }
    }

    // Shown at its own size, not maximised (a desktop without a window
    // manager, or the user's choice), the window lies on the screen all the
    // same: where its controls fit, nothing scrolls and every control
    // stands where it stands without the scroll area; where they do not,
    // the window is as large as the screen allows and scrolls.
    void shownAtItsOwnSizeTheWindowStaysOnTheScreen_data() { windows_data(); }
    void shownAtItsOwnSizeTheWindowStaysOnTheScreen()
    {
        QFETCH(QString, window);
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        QWidget* w = ProgramFixture::window(window);
        w->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QApplication::processEvents();
        QScrollArea* area = ClientArea::scrollAreaOf(w);
        const QRect available = w->screen()->availableGeometry();
        const QRect frame = w->frameGeometry();
        const QSize least = area->widget()->minimumSize();
        const QSize room = available.size() - (frame.size() - w->size());
        const bool fits = least.width() <= room.width() && least.height() <= room.height();
        const bool scrolls = area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible();
        const QRect client(area->widget()->mapTo(w, QPoint(0, 0)), area->widget()->size());
        w->hide();
        QVERIFY2(
            available.contains(frame),
            qPrintable(
                QStringLiteral("%1x%2 at %3,%4").arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y())));
        QCOMPARE(scrolls, !fits);
        if (fits) {
            QVERIFY(w->width() >= least.width() && w->height() >= least.height());
            QCOMPARE(client, w->rect());
        }
    }
};

QTEST_MAIN(ReachTest)
#include "ReachTest.moc"
