/*
 * The filter window builds its headings, twelve condition rows, brackets, five sort rows, buttons
 * and memo in the constructor from fixed layout tables. Loops reach each member control through
 * arrays of pointers to members. Each list, value and the memo is recorded in tabOrder_ under its
 * place number, and setTabOrderByPlace then chains them in that order. FormCreate fills the field
 * and sort lists from the session's field table. SQL SHOW copies the host's wildcard into Mw and
 * writes the composed lines into the memo. SQL EXECUTE runs the memo's text under a StopBox,
 * reports the notice, count and error, and closes only on a Shown outcome.
 */
#include "filter/Kampelorivandra_tab1FilterU1.h"

#include "data/FieldTable.h"
#include "toolkit/CaptionFitter.h"
#include "toolkit/ClientArea.h"
#include "toolkit/Handlers.h"
#include "toolkit/Look.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/Shortcuts.h"
#include "toolkit/SpeedButton.h"
#include "toolkit/StopBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <limits>
#include <map>

// Starts null; nothing in this file assigns it.
TKampelorivandra_tab1FilterF1* Kampelorivandra_tab1FilterF1 = nullptr;

namespace {

using Self = TKampelorivandra_tab1FilterF1;

const QString kFontFamily = QStringLiteral("Courier New");

// The text of the StopBox, used both by SQL EXECUTE and by runGridAgain.
const QString kRunningText = QStringLiteral("The filter is still running. Wait for its records, or press Stop to end "
                                            "it: the list then keeps the records it shows now.");

// Where the controls of one condition row stand, and their places in the tab
// order. Row 01 has no connector (-1).
struct ConditionRowLayout {
    int labelTop;
    int fieldTop;
    int comparisonTop;
    int valueTop;
    int connectorLeft;
    int connectorTop;
    int tabConnector;
    int tabField;
    int tabComparison;
    int tabValue;
};

// Entry i - 1 lays out row i. The tab numbers are keys of tabOrder_, and the places 0 to 57 are
// each taken once across these rows, kSortFieldTabs, kSortDirectionTabs and kMemoTab, so no
// control overwrites another. Within a row the value has the lowest place: in row 02 the value is
// 0, the comparison 1, the field 2 and the connector 3, so Tab goes from value to field.
constexpr ConditionRowLayout kConditionRows[12] = {
    {46, 43, 43, 43, 0, 0, -1, 6, 5, 4},
    {71, 68, 68, 68, 82, 68, 3, 2, 1, 0},
    {96, 93, 93, 93, 82, 93, 10, 9, 8, 7},
    {121, 118, 118, 118, 82, 118, 11, 18, 17, 16},
    {176, 173, 173, 173, 82, 147, 15, 14, 13, 12}, // connector in the gap above group 2
    {201, 198, 198, 198, 78, 198, 22, 21, 20, 19},
    {222, 227, 227, 227, 78, 227, 34, 29, 28, 27},
    {254, 250, 254, 250, 78, 251, 26, 25, 24, 23},
    {325, 322, 322, 322, 78, 296, 33, 32, 31, 30}, // connector in the gap above group 3
    {350, 347, 347, 347, 78, 347, 44, 43, 42, 41},
    {371, 376, 376, 376, 78, 376, 52, 51, 50, 49},
    {403, 399, 403, 399, 78, 400, 48, 47, 46, 45},
};

// Entry i - 1 names the member of row i, so this->*kLblFilt[i - 1] reads or sets that row's label.
QLabel* Self::*const kLblFilt[12]
    = {&Self::LblFilt01, &Self::LblFilt02, &Self::LblFilt03, &Self::LblFilt04, &Self::LblFilt05, &Self::LblFilt06,
       &Self::LblFilt07, &Self::LblFilt08, &Self::LblFilt09, &Self::LblFilt10, &Self::LblFilt11, &Self::LblFilt12};
QComboBox* Self::*const kCmbxVeld[12] = {&Self::CmbxVeld01, &Self::CmbxVeld02, &Self::CmbxVeld03, &Self::CmbxVeld04,
                                         &Self::CmbxVeld05, &Self::CmbxVeld06, &Self::CmbxVeld07, &Self::CmbxVeld08,
                                         &Self::CmbxVeld09, &Self::CmbxVeld10, &Self::CmbxVeld11, &Self::CmbxVeld12};
QComboBox* Self::*const kCmbxVerg[12] = {&Self::CmbxVerg01, &Self::CmbxVerg02, &Self::CmbxVerg03, &Self::CmbxVerg04,
                                         &Self::CmbxVerg05, &Self::CmbxVerg06, &Self::CmbxVerg07, &Self::CmbxVerg08,
                                         &Self::CmbxVerg09, &Self::CmbxVerg10, &Self::CmbxVerg11, &Self::CmbxVerg12};
QLineEdit* Self::*const kEdtWaarde[12]
    = {&Self::EdtWaarde01, &Self::EdtWaarde02, &Self::EdtWaarde03, &Self::EdtWaarde04,
       &Self::EdtWaarde05, &Self::EdtWaarde06, &Self::EdtWaarde07, &Self::EdtWaarde08,
       &Self::EdtWaarde09, &Self::EdtWaarde10, &Self::EdtWaarde11, &Self::EdtWaarde12};
// The connector of row i (2 to 12) is entry i - 2.
QComboBox* Self::*const kCmbxAndOr[11]
    = {&Self::CmbxAndOr01, &Self::CmbxAndOr02, &Self::CmbxAndOr03, &Self::CmbxAndOr04,
       &Self::CmbxAndOr05, &Self::CmbxAndOr06, &Self::CmbxAndOr07, &Self::CmbxAndOr08,
       &Self::CmbxAndOr09, &Self::CmbxAndOr10, &Self::CmbxAndOr11};
QComboBox* Self::*const kCmbxSort[5]
    = {&Self::CmbxSort1, &Self::CmbxSort2, &Self::CmbxSort3, &Self::CmbxSort4, &Self::CmbxSort5};
QComboBox* Self::*const kCmbAscDesc[5]
    = {&Self::CmbAscDesc1, &Self::CmbAscDesc2, &Self::CmbAscDesc3, &Self::CmbAscDesc4, &Self::CmbAscDesc5};

constexpr int kSortTops[5] = {43, 68, 93, 118, 143};
constexpr int kSortFieldTabs[5] = {36, 37, 38, 39, 40};
constexpr int kSortDirectionTabs[5] = {53, 54, 56, 55, 57};
constexpr int kMemoTab = 35;

// Pads to two digits: 7 gives "07", and 12 gives "012", whose last two characters are "12".
// Numbers above 99 would lose digits; only 1 to 12 are passed here.
QString twoDigits(int number)
{
    return (QStringLiteral("0") + QString::number(number)).right(2);
}

QLabel* heading(QWidget* parent, const char* name, int left, int top, int width, int height, const char* caption,
                int characterHeight)
{
    // A bold heading in the window's font family at the given character height.
    auto* label = Look::place(new QLabel(QString::fromLatin1(caption), parent), QString::fromLatin1(name), left, top,
                              width, height);
    label->setFont(Look::font(kFontFamily, characterHeight, true));
    return label;
}

QLabel* bracket(QWidget* parent, const QString& name, int left, int top, const char* caption)
{
    // Every bracket has the same 10 by 18 box, with red bold text on cyan.
    auto* label = Look::place(new QLabel(QString::fromLatin1(caption), parent), name, left, top, 10, 18);
    label->setFont(Look::font(kFontFamily, 16, true));
    Look::setWindowColour(label, QColor(0, 255, 255));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(p);
    return label;
}

// A drop-down list from which the user picks and cannot type, with no item chosen.
QComboBox* dropDownList(QWidget* parent, const QString& name, int left, int top, int width, int visibleItems,
                        const QStringList& items)
{
    auto* list = Look::place(new QComboBox(parent), name, left, top, width, 23);
    list->setEditable(false);
    list->setMaxVisibleItems(visibleItems);
    list->addItems(items);
    // Index -1 leaves the list with no choice, so currentText() gives the empty text until the
    // user picks an item.
    list->setCurrentIndex(-1);
    return list;
}

SpeedButton* statementButton(QWidget* parent, const QString& name, int left, int width, const QString& caption)
{
    // Both statement buttons share the same top and height and differ only in left, width and
    // caption.
    auto* button = Look::place(new SpeedButton(parent), name, left, 468, width, 22);
    button->setFont(Look::font(kFontFamily, 16, true));
    button->setCaption(caption);
    return button;
}

} // namespace

TKampelorivandra_tab1FilterF1::TKampelorivandra_tab1FilterF1(FilterSession& session, FilterHost& host, QWidget* parent)
    : QDialog(parent)
    , session_(session)
    , host_(host)
{
    // The controls are created first, so the later steps have something to act on.
    // setTabOrderByPlace needs tabOrder_ filled by every add* call, and nameForAssistiveTools and
    // the bindings need the controls they name. The field and sort lists stay empty here until
    // FormCreate fills them.
    setObjectName(QStringLiteral("Kampelorivandra_tab1FilterF1"));
    setWindowTitle(QStringLiteral("Kampelorivandra_tab1FilterF1"));
    resize(1125, 669);
    setFont(Look::font(kFontFamily, 12, false));
    Look::setWindowColour(this, Look::buttonFace());
    CaptionFitter::install(this);

    addHeadings();
    for (int i = 1; i <= 12; ++i)
        addConditionRow(i);
    addBrackets();
    for (int k = 1; k <= 5; ++k)
        addSortRow(k);
    addStatementArea();
    setTabOrderByPlace();
    nameForAssistiveTools();
    ClientArea::install(this, QSize(1125, 669));

    Handlers::bind(SpdBtnSqlTonen, &QToolButton::clicked, this, &TKampelorivandra_tab1FilterF1::SpdBtnSqlTonenClick);
    Handlers::bind(SpdBtnSqlUitvoeren, &QToolButton::clicked, this,
                   &TKampelorivandra_tab1FilterF1::SpdBtnSqlUitvoerenClick);
    // Keys for the two buttons; none is one that the lists, the values or
    // the memo need.
    Shortcuts::bind(SpdBtnSqlTonen, Shortcuts::Action::ShowStatement);
    Shortcuts::bind(SpdBtnSqlUitvoeren, Shortcuts::Action::RunFilter);
}

void TKampelorivandra_tab1FilterF1::nameForAssistiveTools()
{
    // The rows' labels stand apart from their controls; each control says
    // which row it belongs to and what it holds.
    for (int i = 1; i <= 12; ++i) {
        // Names such as "Condition 3, field"; a connector gets its own row's number, so
        // CmbxAndOr02 reads "Condition 3, and or or".
        const QString row = QStringLiteral("Condition %1, ").arg(i);
        (this->*kCmbxVeld[i - 1])->setAccessibleName(row + QStringLiteral("field"));
        (this->*kCmbxVerg[i - 1])->setAccessibleName(row + QStringLiteral("comparison"));
        (this->*kEdtWaarde[i - 1])->setAccessibleName(row + QStringLiteral("value"));
        if (i > 1)
            (this->*kCmbxAndOr[i - 2])->setAccessibleName(row + QStringLiteral("and or or"));
    }
    for (int k = 1; k <= 5; ++k) {
        const QString row = QStringLiteral("Sort key %1, ").arg(k);
        (this->*kCmbxSort[k - 1])->setAccessibleName(row + QStringLiteral("field"));
        (this->*kCmbAscDesc[k - 1])->setAccessibleName(row + QStringLiteral("ascending or descending"));
    }
    MemoSql->setAccessibleName(QStringLiteral("SQL statement"));
}

void TKampelorivandra_tab1FilterF1::addHeadings()
{
    LblFiltersKop = heading(this, "LblFiltersKop", 16, 8, 70, 18, "FILTERS", 16);
    LblVeldKop = heading(this, "LblVeldKop", 158, 25, 35, 16, "Field", 12);
    LblVergelijkingKop = heading(this, "LblVergelijkingKop", 307, 25, 70, 16, "Comparison", 12);
    LblWaardeKop = heading(this, "LblWaardeKop", 481, 25, 35, 16, "Value", 12);
    LblSorteervolgorde = heading(this, "LblSorteervolgorde", 626, 25, 70, 16, "Sort order", 12);
    heading(this, "LblAscDesc", 782, 25, 56, 16, "Asc/Desc", 12);
}

void TKampelorivandra_tab1FilterF1::addConditionRow(int i)
{
    // The first item is empty, so a connector that is set back to it reads as the empty text, as
    // one with no choice does.
    static const QStringList kConnectors{QString(), QStringLiteral("And"), QStringLiteral("Or")};
    const ConditionRowLayout& row = kConditionRows[i - 1];
    // The two-digit suffix builds the object names. The connector of row i is named with i - 1, so
    // row 05 gets CmbxAndOr04, matching kCmbxAndOr[i - 2].
    const QString nn = twoDigits(i);
    this->*kLblFilt[i - 1] = Look::place(new QLabel(QStringLiteral("Filter") + nn, this),
                                         QStringLiteral("LblFilt") + nn, 16, row.labelTop, 56, 15);
    auto* field = dropDownList(this, QStringLiteral("CmbxVeld") + nn, 147, row.fieldTop, 145, 11, {});
    auto* comparison = dropDownList(this, QStringLiteral("CmbxVerg") + nn, 307, row.comparisonTop, 145, 11,
                                    FilterStatements::comparisonItems());
    auto* value = Look::place(new QLineEdit(this), QStringLiteral("EdtWaarde") + nn, 469, row.valueTop, 121, 23);
    // Lifts the QLineEdit default cap of 32767 characters, so a long value is not cut off.
    value->setMaxLength(std::numeric_limits<int>::max());
    this->*kCmbxVeld[i - 1] = field;
    this->*kCmbxVerg[i - 1] = comparison;
    this->*kEdtWaarde[i - 1] = value;
    tabOrder_[row.tabField] = field;
    tabOrder_[row.tabComparison] = comparison;
    tabOrder_[row.tabValue] = value;
    if (i > 1) {
        auto* connector = dropDownList(this, QStringLiteral("CmbxAndOr") + twoDigits(i - 1), row.connectorLeft,
                                       row.connectorTop, 55, 3, kConnectors);
        this->*kCmbxAndOr[i - 2] = connector;
        tabOrder_[row.tabConnector] = connector;
    }
}

void TKampelorivandra_tab1FilterF1::addBrackets()
{
    LblHaakLinks01 = bracket(this, QStringLiteral("LblHaakLinks01"), 8, 45, "(");
    LblHaakRechts01 = bracket(this, QStringLiteral("LblHaakRechts01"), 607, 120, ")");
    LblHaakLinks02 = bracket(this, QStringLiteral("LblHaakLinks02"), 8, 175, "(");
    LblHaakRechts02 = bracket(this, QStringLiteral("LblHaakRechts02"), 607, 256, ")");
    LblHaakLinks03 = bracket(this, QStringLiteral("LblHaakLinks03"), 8, 324, "(");
    LblHaakRechts03 = bracket(this, QStringLiteral("LblHaakRechts03"), 607, 401, ")");
}

void TKampelorivandra_tab1FilterF1::addSortRow(int k)
{
    static const QStringList kDirections{QStringLiteral("Asc"), QStringLiteral("Desc")};
    // Sort rows use a single digit, so the names run from CmbxSort1 to CmbxSort5.
    const QString digit = QString::number(k);
    auto* field = dropDownList(this, QStringLiteral("CmbxSort") + digit, 623, kSortTops[k - 1], 145, 11, {});
    auto* direction
        = dropDownList(this, QStringLiteral("CmbAscDesc") + digit, 774, kSortTops[k - 1], 60, 11, kDirections);
    this->*kCmbxSort[k - 1] = field;
    this->*kCmbAscDesc[k - 1] = direction;
    tabOrder_[kSortFieldTabs[k - 1]] = field;
    tabOrder_[kSortDirectionTabs[k - 1]] = direction;
}

void TKampelorivandra_tab1FilterF1::addStatementArea()
{
    SpdBtnSqlTonen = statementButton(this, QStringLiteral("SpdBtnSqlTonen"), 16, 95, QStringLiteral("SQL SHOW"));
    SpdBtnSqlUitvoeren
        = statementButton(this, QStringLiteral("SpdBtnSqlUitvoeren"), 125, 134, QStringLiteral("SQL EXECUTE"));
    MemoSql = Look::place(new QPlainTextEdit(this), QStringLiteral("MemoSql"), 16, 504, 818, 200);
    // The memo wraps at its width and shows no scroll bars. Tab moves the focus on instead of
    // typing a tab, so the memo does not trap the tab chain.
    MemoSql->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoSql->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoSql->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoSql->setTabChangesFocus(true);
    tabOrder_[kMemoTab] = MemoSql;
}

void TKampelorivandra_tab1FilterF1::setTabOrderByPlace()
{
    QWidget* previous = nullptr;
    // std::map visits its keys in ascending order, so the chain follows the place numbers.
    for (const auto& [position, widget] : tabOrder_) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
    // The first control in the tab order has the focus when the window first opens.
    tabOrder_.begin()->second->setFocus();
}

void TKampelorivandra_tab1FilterF1::FormCreate(QObject*)
{
    // Each call appends to the lists, and CmbxVul does not clear them first. A second call would
    // list every field name twice.
    for (QComboBox* Self::*field : kCmbxVeld)
        CmbxVul(this->*field);
    for (QComboBox* Self::*field : kCmbxSort)
        CmbxVul(this->*field);
}

void TKampelorivandra_tab1FilterF1::CmbxVul(QComboBox* CmbxBest)
{
    // Adding to an empty list would choose its first item; keep the choice as it was.
    const int chosen = CmbxBest->currentIndex();
    // Index 0 is the empty entry, and index k is the name in row k of the field descriptor table.
    CmbxBest->addItem(QString());
    const FieldTable& fields = session_.fields();
    const int n = fields.fieldCount();
    for (int i = 1; i <= n; ++i)
        CmbxBest->addItem(fields.cell(i, FieldTable::kName));
    CmbxBest->setCurrentIndex(chosen);
}

FilterStatements::Filter TKampelorivandra_tab1FilterF1::readInputs() const
{
    FilterStatements::Filter filter;
    for (int i = 1; i <= 12; ++i) {
        // conditions[i - 1] takes row i, and sorts[k - 1] takes sort row k.
        FilterStatements::ConditionRow& row = filter.conditions[size_t(i - 1)];
        // Row 1 has no connector: nothing joins it to rows before it.
        if (i > 1)
            row.connector = (this->*kCmbxAndOr[i - 2])->currentText();
        row.field = (this->*kCmbxVeld[i - 1])->currentText();
        row.comparison = (this->*kCmbxVerg[i - 1])->currentText();
        row.value = (this->*kEdtWaarde[i - 1])->text();
    }
    for (int k = 1; k <= 5; ++k) {
        FilterStatements::SortRow& row = filter.sorts[size_t(k - 1)];
        row.field = (this->*kCmbxSort[k - 1])->currentText();
        row.direction = (this->*kCmbAscDesc[k - 1])->currentText();
    }
    // Mw is only refreshed by SQL SHOW. Before the first SHOW it is the empty text, and after that
    // it is the wildcard that the last SHOW read.
    filter.wildcard = Mw;
    return filter;
}

void TKampelorivandra_tab1FilterF1::SpdBtnSqlTonenClick(QObject*)
{
    // The wildcard is read from the host on every SHOW, so a change in the browser window takes
    // effect on the next one.
    Mw = host_.wildcard();
    // Each composed line becomes one line of the memo, and the memo's earlier text is replaced.
    MemoSql->setPlainText(session_.compose(readInputs()).join(u'\n'));
}

void TKampelorivandra_tab1FilterF1::SpdBtnSqlUitvoerenClick(QObject*)
{
    // The box exists only inside the braces. Its destruction ends it before any notice, count or
    // error is shown.
    FilterSession::Outcome outcome;
    {
        // A run that takes a while can be stopped; the box goes before the outcome shows.
        StopBox box(this, kRunningText, [this] { session_.stop(); });
        // The raw text keeps what the user typed, non-breaking blanks included.
        outcome = session_.execute(MemoSql->document()->toRawText(), [&box] { box.wait(); });
    }
    // The notice, the count and the error are each shown independently, in that order. A run can
    // show a notice and a count and still fail.
    if (!outcome.notice.isEmpty())
        MessageBoxes::showMessage(outcome.notice);
    if (outcome.counted())
        host_.showMatchCount(outcome.count);
    if (outcome.kind != FilterSession::Outcome::Kind::Shown) {
        // The window stays open with its rows and memo, for the user to mend
        // the statement or close the window.
        MessageBoxes::showError(outcome.message);
        return;
    }
    close();
}

void TKampelorivandra_tab1FilterF1::runGridAgain()
{
    // The box is owned by the parent window rather than by this one, which has been closed when
    // this runs.
    StopBox box(parentWidget(), kRunningText, [this] { session_.stop(); });
    session_.runGridAgain([&box] { box.wait(); });
}
