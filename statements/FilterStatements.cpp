#include "statements/FilterStatements.h"

#include "data/FieldTable.h"
#include "statements/Quoting.h"

namespace FilterStatements {

namespace {

// The comparisons: label and operator.
// clang-format off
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
// clang-format on
constexpr int kLabelWidth = 45;
constexpr int kOperatorLength = 20;
// Of the value of a non-text field, at most this many characters follow the
// comma that became a decimal point.
constexpr int kDecimalsKept = 100;

const QString kSelectLine = QStringLiteral("SELECT * FROM Kampelorivandra_tab1");
const QString kCountLine = QStringLiteral("SELECT COUNT(*) FROM Kampelorivandra_tab1");
const QString kWhereLine = QStringLiteral("WHERE (");
const QString kOpenLine = QStringLiteral("(");
const QString kCloseLine = QStringLiteral(")");
const QString kOrderByLine = QStringLiteral("ORDER BY");
const QString kEndLine = QStringLiteral(";");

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

// "field operator value".
QString conditionLine(const QString& field, const QString& op, const QString& value)
{
    return QStringLiteral("%1 %2 %3").arg(field, op, value);
}

// Whether a memo line is the sort clause's opening line: "ORDER BY" in capitals
// at its start, after any leading blanks. The words inside a condition's value,
// or in small letters, do not count.
bool opensSortClause(const QString& line)
{
    qsizetype start = 0;
    while (start < line.size() && (line.at(start) == u' ' || line.at(start) == u'\t'))
        ++start;
    return QStringView(line).mid(start).startsWith(kOrderByLine);
}

bool isPattern(const QString& op)
{
    return op == QLatin1String("like") || op == QLatin1String("not like");
}

bool isNullTest(const QString& op)
{
    return op == QLatin1String("is null") || op == QLatin1String("is not null");
}

// The condition lines of a row that names a field: one for each field
// descriptor of that name, its value quoted by the descriptor's type. The
// like-comparisons put the wildcard around the value first, whatever the type.
QStringList conditionLines(const ConditionRow& row, const QString& wildcard, const FieldTable& fields)
{
    const QString op = operatorOf(row.comparison);
    QString value = row.value;
    if (isPattern(op))
        value = wildcard + value + wildcard;
    QStringList lines;
    const int n = fields.fieldCount();
    for (int j = 1; j <= n; ++j) {
        if (fields.cell(j, FieldTable::kName) != row.field)
            continue;
        if (isTextType(fields.cell(j, FieldTable::kType))) {
            lines << conditionLine(row.field, op, Statements::quoted(value));
        } else {
            value = unquotedValue(value);
            lines << conditionLine(row.field, op, value);
        }
    }
    return lines;
}

} // namespace

QStringList comparisonItems()
{
    QStringList items{QString()};
    for (const auto& [label, op] : kComparisons)
        items << QString::fromLatin1(label).leftJustified(kLabelWidth, u' ') + QString::fromLatin1(op);
    return items;
}

QString operatorOf(const QString& comparisonItem)
{
    return comparisonItem.mid(kLabelWidth, kOperatorLength);
}

QString labelOf(const QString& comparisonItem)
{
    return comparisonItem.left(kLabelWidth).trimmed();
}

std::vector<Fault> faults(const Filter& filter, const FieldTable& fields)
{
    using Kind = Fault::Kind;
    std::vector<Fault> out;
    const bool rowOneUsed = !filter.conditions[0].field.isEmpty();
    bool conditionBefore = false;
    for (int i = 1; i <= kConditionRows; ++i) {
        const ConditionRow& row = filter.conditions[size_t(i - 1)];
        if (row.field.isEmpty())
            continue;
        const QStringList lines = conditionLines(row, filter.wildcard, fields);
        Fault base{Kind::NoComparison,
                   i,
                   row.field,
                   row.connector,
                   labelOf(row.comparison),
                   lines.isEmpty() ? QString() : lines.first()};
        const auto add = [&out, &base](Kind kind) {
            Fault fault = base;
            fault.kind = kind;
            out.push_back(fault);
        };
        // Only row 1 writes the WHERE line and opens the first bracket.
        if (!rowOneUsed && opensLaterGroup(i))
            add(Kind::BracketUnopened);
        else if (!conditionBefore && i > 1)
            add(row.connector.isEmpty() ? Kind::NotFromRowOne : Kind::ConnectorFirst);
        if (conditionBefore && row.connector.isEmpty())
            add(Kind::NoConnector);
        conditionBefore = true;

        int descriptor = 0;
        const int n = fields.fieldCount();
        for (int j = n; j >= 1; --j) {
            if (fields.cell(j, FieldTable::kName) == row.field)
                descriptor = j;
        }
        if (descriptor == 0) {
            add(Kind::UnknownField);
            continue;
        }
        const QString op = operatorOf(row.comparison);
        const bool text = isTextType(fields.cell(descriptor, FieldTable::kType));
        base.quoted = text;
        bool known = false;
        for (const auto& comparison : kComparisons)
            known = known || op == QLatin1String(comparison.second);
        if (!known)
            add(Kind::NoComparison);
        else if (isNullTest(op)) {
            // A text's value is quoted even when empty; a number's is left out when empty.
            if (text || !unquotedValue(row.value).trimmed().isEmpty())
                add(Kind::ValueAfterNullTest);
        } else if (!text && isPattern(op))
            add(Kind::PatternOnNumber);
        else if (!text && row.value.trimmed().isEmpty())
            add(Kind::EmptyNumber);
    }
    // Only sort row 1 writes the ORDER BY line.
    if (filter.sorts[0].field.isEmpty()) {
        for (int k = 2; k <= kSortRows; ++k) {
            const SortRow& row = filter.sorts[size_t(k - 1)];
            if (row.field.isEmpty())
                continue;
            out.push_back({Kind::SortNotFromRowOne, k, row.field, {}, {}, {}});
            break;
        }
    }
    return out;
}

QStringList compose(const Filter& filter, const FieldTable& fields)
{
    QStringList lines{kSelectLine};
    bool where = false;

    for (int i = 1; i <= kConditionRows; ++i) {
        const ConditionRow& row = filter.conditions[size_t(i - 1)];
        if (!row.field.isEmpty() && i == 1) {
            lines << kWhereLine;
            where = true;
        }
        if (row.field.isEmpty())
            continue;
        // Rows 5 and 9 begin the second and third group: close the group before
        // and open the next, with the connector between them.
        const bool opensGroup = opensLaterGroup(i);
        if (opensGroup)
            lines << kCloseLine;
        if (i > 1)
            lines << row.connector;
        if (opensGroup)
            lines << kOpenLine;

        lines << conditionLines(row, filter.wildcard, fields);
    }
    if (where)
        lines << kCloseLine;

    for (int k = 1; k <= kSortRows; ++k) {
        const SortRow& row = filter.sorts[size_t(k - 1)];
        if (row.field.isEmpty())
            continue;
        if (k == 1)
            lines << kOrderByLine << QStringLiteral("%1 %2").arg(row.field, row.direction);
        else
            lines << QStringLiteral(",%1 %2").arg(row.field, row.direction);
    }
    lines << kEndLine;
    return lines;
}

QStringList countStatement(const QStringList& memoLines)
{
    QStringList lines{kCountLine};
    for (qsizetype i = 1; i < memoLines.size(); ++i) {
        if (opensSortClause(memoLines[i])) {
            lines << kEndLine;
            break;
        }
        lines << memoLines[i];
    }
    return lines;
}

QStringList countingStatement(const QStringList& memoLines)
{
    QStringList inner = memoLines;
    // The closing ";" ends the statement, which a subquery must not do.
    while (!inner.isEmpty()) {
        QString& last = inner.last();
        while (!last.isEmpty() && (last.back() == u';' || last.back().isSpace()))
            last.chop(1);
        if (!last.isEmpty())
            break;
        inner.removeLast();
    }
    return QStringList{QStringLiteral("SELECT COUNT(*) FROM (")} + inner + QStringList{QStringLiteral(") AS Matches")};
}

QStringList memoLines(const QString& text)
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

} // namespace FilterStatements
