#include "filter/Kampelorivandra_tab1FilterU1.h"

#include "app/Handlers.h"
#include "app/Look.h"
#include "app/SpeedButton.h"
#include "browser/Kampelorivandra_tab1TableU1.h"
#include "data/FieldTable.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/Statements.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <limits>
#include <map>

TKampelorivandra_tab1FilterF1* Kampelorivandra_tab1FilterF1 = nullptr;

namespace {

using Self = TKampelorivandra_tab1FilterF1;

const QString kFontFamily = QStringLiteral("Courier New");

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

QLabel* Self::*const kLblFilt[12] = {&Self::LblFilt01, &Self::LblFilt02, &Self::LblFilt03, &Self::LblFilt04,
                                     &Self::LblFilt05, &Self::LblFilt06, &Self::LblFilt07, &Self::LblFilt08,
                                     &Self::LblFilt09, &Self::LblFilt10, &Self::LblFilt11, &Self::LblFilt12};
QComboBox* Self::*const kCmbxVeld[12] = {&Self::CmbxVeld01, &Self::CmbxVeld02, &Self::CmbxVeld03, &Self::CmbxVeld04,
                                         &Self::CmbxVeld05, &Self::CmbxVeld06, &Self::CmbxVeld07, &Self::CmbxVeld08,
                                         &Self::CmbxVeld09, &Self::CmbxVeld10, &Self::CmbxVeld11, &Self::CmbxVeld12};
QComboBox* Self::*const kCmbxVerg[12] = {&Self::CmbxVerg01, &Self::CmbxVerg02, &Self::CmbxVerg03, &Self::CmbxVerg04,
                                         &Self::CmbxVerg05, &Self::CmbxVerg06, &Self::CmbxVerg07, &Self::CmbxVerg08,
                                         &Self::CmbxVerg09, &Self::CmbxVerg10, &Self::CmbxVerg11, &Self::CmbxVerg12};
QLineEdit* Self::*const kEdtWaarde[12] = {
    &Self::EdtWaarde01, &Self::EdtWaarde02, &Self::EdtWaarde03, &Self::EdtWaarde04, &Self::EdtWaarde05, &Self::EdtWaarde06,
    &Self::EdtWaarde07, &Self::EdtWaarde08, &Self::EdtWaarde09, &Self::EdtWaarde10, &Self::EdtWaarde11, &Self::EdtWaarde12};
// The connector of row i (2 to 12) is entry i - 2.
QComboBox* Self::*const kCmbxAndOr[11] = {&Self::CmbxAndOr01, &Self::CmbxAndOr02, &Self::CmbxAndOr03,
                                          &Self::CmbxAndOr04, &Self::CmbxAndOr05, &Self::CmbxAndOr06,
                                          &Self::CmbxAndOr07, &Self::CmbxAndOr08, &Self::CmbxAndOr09,
                                          &Self::CmbxAndOr10, &Self::CmbxAndOr11};
QComboBox* Self::*const kCmbxSort[5] = {&Self::CmbxSort1, &Self::CmbxSort2, &Self::CmbxSort3, &Self::CmbxSort4,
                                        &Self::CmbxSort5};
QComboBox* Self::*const kCmbAscDesc[5] = {&Self::CmbAscDesc1, &Self::CmbAscDesc2, &Self::CmbAscDesc3,
                                          &Self::CmbAscDesc4, &Self::CmbAscDesc5};

constexpr int kSortTops[5] = {43, 68, 93, 118, 143};
constexpr int kSortFieldTabs[5] = {36, 37, 38, 39, 40};
constexpr int kSortDirectionTabs[5] = {53, 54, 56, 55, 57};
constexpr int kMemoTab = 35;

// The comparisons: a label padded to 45 characters, then the operator, so that
// the operator begins at position 46, beyond what the narrow list shows.
const std::pair<const char*, const char*> kComparisons[] = {
    {"Equal", "="},
    {"Not equal", "<>"},
    {"Greater than", ">"},
    {"Greater than or equal", ">="},
    {"Smaller", "<"},
    {"Smaller or equal", "<="},
    {"Like", "like"},
    {"Not like", "not like"},
    {"Is null", "is null"},
    {"Is not null", "is not null"},
};
constexpr int kLabelWidth = 45;
constexpr int kOperatorLength = 20;
// Of the value of a non-text field, at most this many characters follow the
// comma that became a decimal point.
constexpr int kDecimalsKept = 100;

const QString kSelectLine = QStringLiteral("SELECT * FROM Kampelorivandra_tab1");
const QString kCountLine = QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1");
const QString kOrderBy = QStringLiteral("ORDER BY");

QString twoDigits(int number)
{
    return (QStringLiteral("0") + QString::number(number)).right(2);
}

QLabel* heading(QWidget* parent, const char* name, int left, int top, int width, int height, const char* caption,
                int characterHeight)
{
    auto* label = Look::place(new QLabel(QString::fromLatin1(caption), parent), QString::fromLatin1(name), left, top, width,
                        height);
    label->setFont(Look::font(kFontFamily, characterHeight, true));
    return label;
}

QLabel* bracket(QWidget* parent, const QString& name, int left, int top, const char* caption)
{
    auto* label = Look::place(new QLabel(QString::fromLatin1(caption), parent), name, left, top, 10, 18);
    label->setFont(Look::font(kFontFamily, 16, true));
    Look::setBackground(label, QColor(0, 255, 255));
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
    list->setCurrentIndex(-1);
    return list;
}

bool isTextType(const QString& typeName)
{
    return typeName == QLatin1String("String") || typeName == QLatin1String("Memo")
        || typeName == QLatin1String("RichEdit");
}

// At most count characters from the start of text; a character outside the
// basic plane counts as one and is never split.
QString leadingCharacters(const QString& text, int count)
{
    qsizetype end = 0;
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(end);
}

// The value of a non-text field: its first comma becomes a decimal point, with
// at most kDecimalsKept characters after it; later commas stay.
QString unquotedValue(const QString& value)
{
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return value;
    return value.left(comma) + u'.' + leadingCharacters(value.mid(comma + 1), kDecimalsKept);
}

// Whether a memo line is the sort clause's opening line: "ORDER BY" in capitals
// at its start, after any leading blanks. The words inside a condition's value,
// or in small letters, do not count.
bool opensSortClause(const QString& line)
{
    qsizetype start = 0;
    while (start < line.size() && (line.at(start) == u' ' || line.at(start) == u'\t'))
        ++start;
    return QStringView(line).mid(start).startsWith(kOrderBy);
}

} // namespace

TKampelorivandra_tab1FilterF1::TKampelorivandra_tab1FilterF1(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Kampelorivandra_tab1FilterF1"));
    setWindowTitle(QStringLiteral("Kampelorivandra_tab1FilterF1"));
    resize(1125, 669);
    setFont(Look::font(kFontFamily, 12, false));
    Look::setBackground(this, Look::buttonFace());

    LblFiltersKop = heading(this, "LblFiltersKop", 16, 8, 70, 18, "FILTERS", 16);
    LblVeldKop = heading(this, "LblVeldKop", 158, 25, 35, 16, "Field", 12);
    LblVergelijkingKop = heading(this, "LblVergelijkingKop", 307, 25, 70, 16, "Comparison", 12);
    LblWaardeKop = heading(this, "LblWaardeKop", 481, 25, 35, 16, "Value", 12);
    LblSorteervolgorde = heading(this, "LblSorteervolgorde", 626, 25, 70, 16, "Sort order", 12);
    heading(this, "LblAscDesc", 782, 25, 56, 16, "Asc/Desc", 12);

    QStringList comparisons{QString()};
    for (const auto& [label, op] : kComparisons)
        comparisons << QString::fromLatin1(label).leftJustified(kLabelWidth, u' ') + QString::fromLatin1(op);
    const QStringList connectors{QString(), QStringLiteral("And"), QStringLiteral("Or")};
    const QStringList directions{QStringLiteral("Asc"), QStringLiteral("Desc")};

    std::map<int, QWidget*> tabOrder;
    for (int i = 1; i <= 12; ++i) {
        const ConditionRowLayout& row = kConditionRows[i - 1];
        const QString nn = twoDigits(i);
        this->*kLblFilt[i - 1] = Look::place(new QLabel(QStringLiteral("Filter") + nn, this),
                                       QStringLiteral("LblFilt") + nn, 16, row.labelTop, 56, 15);
        auto* field = dropDownList(this, QStringLiteral("CmbxVeld") + nn, 147, row.fieldTop, 145, 11, {});
        auto* comparison = dropDownList(this, QStringLiteral("CmbxVerg") + nn, 307, row.comparisonTop, 145, 11,
                                        comparisons);
        auto* value = Look::place(new QLineEdit(this), QStringLiteral("EdtWaarde") + nn, 469, row.valueTop, 121, 23);
        value->setMaxLength(std::numeric_limits<int>::max());
        this->*kCmbxVeld[i - 1] = field;
        this->*kCmbxVerg[i - 1] = comparison;
        this->*kEdtWaarde[i - 1] = value;
        tabOrder[row.tabField] = field;
        tabOrder[row.tabComparison] = comparison;
        tabOrder[row.tabValue] = value;
        if (i > 1) {
            auto* connector = dropDownList(this, QStringLiteral("CmbxAndOr") + twoDigits(i - 1), row.connectorLeft,
                                           row.connectorTop, 55, 3, connectors);
            this->*kCmbxAndOr[i - 2] = connector;
            tabOrder[row.tabConnector] = connector;
        }
    }

    LblHaakLinks01 = bracket(this, QStringLiteral("LblHaakLinks01"), 8, 45, "(");
    LblHaakRechts01 = bracket(this, QStringLiteral("LblHaakRechts01"), 607, 120, ")");
    LblHaakLinks02 = bracket(this, QStringLiteral("LblHaakLinks02"), 8, 175, "(");
    LblHaakRechts02 = bracket(this, QStringLiteral("LblHaakRechts02"), 607, 256, ")");
    LblHaakLinks03 = bracket(this, QStringLiteral("LblHaakLinks03"), 8, 324, "(");
    LblHaakRechts03 = bracket(this, QStringLiteral("LblHaakRechts03"), 607, 401, ")");

    for (int k = 1; k <= 5; ++k) {
        const QString digit = QString::number(k);
        auto* field = dropDownList(this, QStringLiteral("CmbxSort") + digit, 623, kSortTops[k - 1], 145, 11, {});
        auto* direction = dropDownList(this, QStringLiteral("CmbAscDesc") + digit, 774, kSortTops[k - 1], 60, 11,
                                       directions);
        this->*kCmbxSort[k - 1] = field;
        this->*kCmbAscDesc[k - 1] = direction;
        tabOrder[kSortFieldTabs[k - 1]] = field;
        tabOrder[kSortDirectionTabs[k - 1]] = direction;
    }

    SpdBtnSqlTonen = Look::place(new SpeedButton(this), QStringLiteral("SpdBtnSqlTonen"), 16, 468, 95, 22);
    SpdBtnSqlTonen->setFont(Look::font(kFontFamily, 16, true));
    SpdBtnSqlTonen->setCaption(QStringLiteral("SQL SHOW"));
    SpdBtnSqlUitvoeren = Look::place(new SpeedButton(this), QStringLiteral("SpdBtnSqlUitvoeren"), 125, 468, 134, 22);
    SpdBtnSqlUitvoeren->setFont(Look::font(kFontFamily, 16, true));
    SpdBtnSqlUitvoeren->setCaption(QStringLiteral("SQL EXECUTE"));

    MemoSql = Look::place(new QPlainTextEdit(this), QStringLiteral("MemoSql"), 16, 504, 818, 200);
    MemoSql->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MemoSql->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoSql->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoSql->setTabChangesFocus(true);
    tabOrder[kMemoTab] = MemoSql;

    QWidget* previous = nullptr;
    for (const auto& [position, widget] : tabOrder) {
        if (previous)
            setTabOrder(previous, widget);
        previous = widget;
    }
    // The first control in the tab order has the focus when the window first opens.
    tabOrder.begin()->second->setFocus();

    Handlers::bind(SpdBtnSqlTonen, &QToolButton::clicked, this, &TKampelorivandra_tab1FilterF1::SpdBtnSqlTonenClick);
    Handlers::bind(SpdBtnSqlUitvoeren, &QToolButton::clicked, this,
                   &TKampelorivandra_tab1FilterF1::SpdBtnSqlUitvoerenClick);
}

void TKampelorivandra_tab1FilterF1::FormCreate(QObject*)
{
    for (QComboBox* Self::*field : kCmbxVeld)
        CmbxVul(this->*field);
    for (QComboBox* Self::*field : kCmbxSort)
        CmbxVul(this->*field);
}

void TKampelorivandra_tab1FilterF1::CmbxVul(QComboBox* CmbxBest)
{
    // Adding to an empty list would choose its first item; keep the choice as it was.
    const int chosen = CmbxBest->currentIndex();
    CmbxBest->addItem(QString());
    const FieldTable& fields = Kampelorivandra_tab1TableF1->Veldgegevens;
    const int n = fields.fieldCount();
    for (int i = 1; i <= n; ++i)
        CmbxBest->addItem(fields.cell(i, FieldTable::kName));
    CmbxBest->setCurrentIndex(chosen);
}

QString TKampelorivandra_tab1FilterF1::textOf(const QString& name) const
{
    QObject* control = findChild<QObject*>(name);
    if (auto* list = qobject_cast<QComboBox*>(control))
        return list->currentText();
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    return {};
}

TKampelorivandra_tab1FilterF1::Inputs TKampelorivandra_tab1FilterF1::readInputs() const
{
    Inputs inputs;
    for (int i = 1; i <= 12; ++i) {
        ConditionInput& row = inputs.conditions[size_t(i - 1)];
        // Row i reads the connector that stands before it, numbered after row i - 1;
        // row 1 asks for CmbxAndOr00, which does not exist, and reads empty.
        row.connector = textOf(QStringLiteral("CmbxAndOr") + twoDigits(i - 1));
        row.field = textOf(QStringLiteral("CmbxVeld") + twoDigits(i));
        row.comparison = textOf(QStringLiteral("CmbxVerg") + twoDigits(i));
        row.value = textOf(QStringLiteral("EdtWaarde") + twoDigits(i));
    }
    for (int k = 1; k <= 5; ++k) {
        SortInput& row = inputs.sorts[size_t(k - 1)];
        row.field = textOf(QStringLiteral("CmbxSort") + QString::number(k));
        row.direction = textOf(QStringLiteral("CmbAscDesc") + QString::number(k));
    }
    return inputs;
}

QString TKampelorivandra_tab1FilterF1::operatorOf(const QString& comparisonItem)
{
    return comparisonItem.mid(kLabelWidth, kOperatorLength);
}

QStringList TKampelorivandra_tab1FilterF1::composeStatement(const Inputs& inputs, const QString& wildcard,
                                                            const FieldTable& fields)
{
    QStringList lines{kSelectLine};
    bool where = false;

    for (int i = 1; i <= 12; ++i) {
        const ConditionInput& row = inputs.conditions[size_t(i - 1)];
        const QString op = operatorOf(row.comparison);
        if (!row.field.isEmpty() && i == 1) {
            lines << QStringLiteral("WHERE (");
            where = true;
        }
        if (row.field.isEmpty())
            continue;
        // Rows 5 and 9 begin the second and third group: close the group before
        // and open the next, with the connector between them.
        const bool opensGroup = i == 5 || i == 9;
        if (opensGroup)
            lines << QStringLiteral(")");
        if (i > 1)
            lines << row.connector;
        if (opensGroup)
            lines << QStringLiteral("(");

        QString value = row.value;
        if (op == QLatin1String("like") || op == QLatin1String("not like"))
            value = wildcard + value + wildcard;
        const int n = fields.fieldCount();
        for (int j = 1; j <= n; ++j) {
            if (fields.cell(j, FieldTable::kName) != row.field)
                continue;
            if (isTextType(fields.cell(j, FieldTable::kType))) {
                lines << row.field + u' ' + op + u' ' + Statements::quoted(value);
            } else {
                value = unquotedValue(value);
                lines << row.field + u' ' + op + u' ' + value;
            }
        }
    }
    if (where)
        lines << QStringLiteral(")");

    for (int k = 1; k <= 5; ++k) {
        const SortInput& row = inputs.sorts[size_t(k - 1)];
        if (row.field.isEmpty())
            continue;
        if (k == 1)
            lines << kOrderBy << row.field + u' ' + row.direction;
        else
            lines << u',' + row.field + u' ' + row.direction;
    }
    lines << QStringLiteral(";");
    return lines;
}

QStringList TKampelorivandra_tab1FilterF1::countStatement(const QStringList& memoLines)
{
    QStringList lines{kCountLine};
    for (qsizetype i = 1; i < memoLines.size(); ++i) {
        if (opensSortClause(memoLines[i])) {
            lines << QStringLiteral(";");
            break;
        }
        lines << memoLines[i];
    }
    return lines;
}

QStringList TKampelorivandra_tab1FilterF1::memoLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar lineBreak : {QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
        normalised.replace(lineBreak, u'\n');
    QStringList lines = normalised.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TKampelorivandra_tab1FilterF1::SpdBtnSqlTonenClick(QObject*)
{
    Mw = Kampelorivandra_tab1TableF1->Mw;
    const QStringList lines = composeStatement(readInputs(), Mw, Kampelorivandra_tab1TableF1->Veldgegevens);
    MemoSql->setPlainText(lines.join(u'\n'));
}

void TKampelorivandra_tab1FilterF1::SpdBtnSqlUitvoerenClick(QObject*)
{
    // The raw text keeps what the user typed, non-breaking blanks included.
    const QStringList lines = memoLines(MemoSql->document()->toRawText());

    Query& side = *KampelorivandraDatF1->Qry2;
    Statements::reload(side, countStatement(lines));
    Kampelorivandra_tab1TableF1->EdtAantFilt->setText(side.fieldByName(QStringLiteral("Expr1000")));

    Statements::reload(*KampelorivandraDatF1->Qry1, lines);
    close();
}
