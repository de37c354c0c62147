// The three windows as a user meets them: the keyboard walks every control in
// tab order, edit fields keep the desktop's field colour, every text reads on
// its background under a light and a dark desktop palette, and no caption is
// cut at the screen's scale. The scale comes from the environment (the suite
// runs this test at 1, 1.5 and 2).

#include "toolkit/Look.h"
#include "browser/Kampelorivandra_tab1TableU1.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ProgramTestCase.h"
#include "toolkit/CaptionFitter.h"
#include "toolkit/DBGrid.h"
#include "toolkit/SpeedButton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace {

// A dark desktop palette, as dark themes set it.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(38, 79, 120));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    return p;
}

// Whether the label, painted as it is, leaves ink of its text in its last
// column of device pixels: a caption wider than its label is cut there.
bool inkInLastColumn(QLabel* label)
{
    const QImage image = label->grab().toImage();
    const QColor text = label->palette().color(QPalette::WindowText);
    const QColor ground = label->palette().color(QPalette::Window);
    const int x = image.width() - 1;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        // Nearer the text colour than the background: ink.
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        if (distance(c, text) * 2 < distance(c, ground))
            return true;
    }
    return false;
}

} // namespace

class LookTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    // Tab and Shift+Tab move through every control in tab order and round
    // again; the grid, with rows in it, passes the focus on like the rest.
    void keyboardWalksTheTabOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<QStringList>("order");
        const QStringList browser{"DBGrid1", "EdtZoek", "EdtAantFilt", "EdtGaNaar", "DBGrid1"};
        const QStringList editor{"EdtId", "EdtSteekweoorden", "RdtAantek", "EdtStamp", "EdtId"};
        QStringList filter{"EdtWaarde02", "CmbxVerg02", "CmbxVeld02", "CmbxAndOr01", "EdtWaarde01"};
        QTest::newRow("browser, Tab") << "browser" << false << browser;
        QTest::newRow("browser, Shift+Tab")
            << "browser" << true << QStringList{"DBGrid1", "EdtGaNaar", "EdtAantFilt", "EdtZoek", "DBGrid1"};
        QTest::newRow("editor, Tab") << "editor" << false << editor;
        QTest::newRow("editor, Shift+Tab")
            << "editor" << true << QStringList{"EdtId", "EdtStamp", "RdtAantek", "EdtSteekweoorden", "EdtId"};
        QTest::newRow("filter, Tab") << "filter" << false << filter;
        QTest::newRow("filter, Shift+Tab from the last")
            << "filter" << true << QStringList{"CmbAscDesc5", "CmbAscDesc3", "CmbAscDesc4", "CmbAscDesc2"};
        QTest::newRow("filter, Shift+Tab from the first")
            << "filter" << true << QStringList{"EdtWaarde02", "CmbAscDesc5"};
    }
    void keyboardWalksTheTabOrder()
    {
        QFETCH(QString, window);
        QFETCH(bool, backward);
        QFETCH(QStringList, order);
        TempDatabase db;
        for (const char* k : {"a", "b", "c"})
            db.insert({QString::fromLatin1(k), {}, {}});
        ProgramFixture program(db);
        program.start();
        QWidget* w = ProgramFixture::window(window);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->findChild<QWidget*>(order.first())->setFocus();
        QStringList walked;
        for (qsizetype i = 0; i < order.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            walked << focused->objectName();
            QTest::keyClick(focused, backward ? Qt::Key_Backtab : Qt::Key_Tab,
                            backward ? Qt::ShiftModifier : Qt::NoModifier);
        }
        w->hide();
        QCOMPARE(walked, order);
    }

    void arrowKeysMoveInTheGrid()
    {
        TempDatabase db;
        for (const char* k : {"a", "b", "c"})
            db.insert({QString::fromLatin1(k), {}, {}});
        ProgramFixture program(db);
        program.start();
        DBGrid* grid = Kampelorivandra_tab1TableF1->DBGrid1;
        Kampelorivandra_tab1TableF1->show();
        QVERIFY(QTest::qWaitForWindowActive(Kampelorivandra_tab1TableF1));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 2);
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
        Kampelorivandra_tab1TableF1->hide();
    }

    // Edit fields keep the desktop's field colour unless the window gives them
    // one of their own, and every text reads on its background (contrast 4.5
    // or more), also on a dark desktop.
    void fieldsKeepTheirColourAndEveryTextReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light desktop") << false;
        QTest::newRow("dark desktop") << true;
    }
    void fieldsKeepTheirColourAndEveryTextReads()
    {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        if (dark)
            QApplication::setPalette(darkPalette());
        const QPalette desktop = QApplication::palette();
        TempDatabase db;
        db.insert({QStringLiteral("a"), {}, {}});
        ProgramFixture program(db);
        program.start();
        Kampelorivandra_tab1RecordF1->show(); // marks the yellow fields
        Kampelorivandra_tab1RecordF1->hide();
        const QMap<QString, QColor> given{{"EdtZoek", QColor(255, 128, 255)},
                                          {"EdtAantFilt", QColor(0, 255, 255)},
                                          {"EdtId", QColor(255, 255, 0)},
                                          {"EdtStamp", QColor(255, 255, 0)},
                                          {"DBGrid1", desktop.color(QPalette::Button)}};
        QStringList problems;
        for (const QString name : {"browser", "editor", "filter"}) {
            QWidget* w = ProgramFixture::window(name);
            const auto fields = w->findChildren<QWidget*>();
            for (QWidget* f : fields) {
                const bool isField = qobject_cast<QLineEdit*>(f) || qobject_cast<QPlainTextEdit*>(f)
                    || qobject_cast<QTextEdit*>(f) || qobject_cast<QComboBox*>(f) || qobject_cast<DBGrid*>(f);
                if (!isField || f->objectName().isEmpty())
                    continue;
                const QPalette p = f->palette();
                const QColor base = p.color(QPalette::Active, QPalette::Base);
                const QColor expected = given.value(f->objectName(), desktop.color(QPalette::Base));
                if (base != expected)
                    problems << QStringLiteral("%1 has background %2, not %3")
                                    .arg(f->objectName(), base.name(), expected.name());
                const double c = Look::contrast(p.color(QPalette::Active, QPalette::Text), base);
                if (c < 4.5)
                    problems << QStringLiteral("%1: text contrast %2").arg(f->objectName()).arg(c, 0, 'f', 1);
            }
            for (QLabel* l : w->findChildren<QLabel*>()) {
                // The bracket marks are red on aqua by design: a picture, no text to read.
                if (l->objectName().startsWith(QLatin1String("LblHaak")) || l->text().isEmpty())
                    continue;
                const QPalette p = l->palette();
                const double c = Look::contrast(p.color(QPalette::WindowText), p.color(QPalette::Window));
                if (c < 4.5)
                    problems << QStringLiteral("%1: caption contrast %2").arg(l->objectName()).arg(c, 0, 'f', 1);
            }
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                if (b->text().isEmpty())
                    continue;
                const QPalette p = b->palette();
                const double c = Look::contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button));
                if (c < 4.5)
                    problems << QStringLiteral("%1: caption contrast %2").arg(b->objectName()).arg(c, 0, 'f', 1);
            }
        }
        QApplication::setPalette(before);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }

    // Every caption's ink fits its control at the screen's scale.
    void noCaptionIsCut()
    {
        TempDatabase db;
        ProgramFixture program(db);
        program.start();
        QStringList problems;
        for (const QString name : {"browser", "editor", "filter"}) {
            QWidget* w = ProgramFixture::window(name);
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const qreal dpr = w->devicePixelRatioF();
            // A label as painted: its text's ink must end before its right edge.
            for (QLabel* l : w->findChildren<QLabel*>()) {
                if (!l->text().isEmpty() && inkInLastColumn(l))
                    problems << QStringLiteral("%1 \"%2\" is cut").arg(l->objectName(), l->text());
            }
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
                const int room = b->width() - (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
                for (const QString& line : b->text().split(u'\n')) {
                    const qreal ink = CaptionFitter::inkRight(b->font(), line.trimmed(), dpr);
                    if (ink > room)
                        problems << QStringLiteral("%1 \"%2\": %3 of %4").arg(b->objectName(), line).arg(ink).arg(room);
                }
            }
            w->hide();
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(LookTest)
#include "LookTest.moc"
