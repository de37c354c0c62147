#pragma once

// Filters for tests, written as the user sets them: the condition and sort
// rows that are used, by number, each comparison by its label; and the
// records that the filter's tests search.

#include "statements/FilterStatements.h"
#include "tests/support/TempDatabase.h"

#include <QString>
#include <vector>

namespace FilterBuilder {

struct Condition {
    int row; // 1 to 12
    QString connector;
    QString field;
    QString comparison; // the label, as the list shows it before the operator; empty for none chosen
    QString value;
};

struct Sort {
    int row; // 1 to 5
    QString field;
    QString direction;
};

// The comparison item whose label is label; the empty item for the empty
// label, and label itself when no item bears it.
inline QString item(const QString& label)
{
    for (const QString& candidate : FilterStatements::comparisonItems()) {
        if (!label.isEmpty() && candidate.startsWith(label)
            && candidate.mid(label.size(), 45 - label.size()).trimmed().isEmpty())
            return candidate;
    }
    return label;
}

// A filter with the given rows used, every other row empty.
inline FilterStatements::Filter filter(const std::vector<Condition>& conditions, const std::vector<Sort>& sorts = {},
                                       const QString& wildcard = QStringLiteral("%"))
{
    FilterStatements::Filter out;
    for (const Condition& c : conditions)
        out.conditions.at(size_t(c.row - 1)) = {c.connector, c.field, item(c.comparison), c.value};
    for (const Sort& s : sorts)
        out.sorts.at(size_t(s.row - 1)) = {s.field, s.direction};
    out.wildcard = wildcard;
    return out;
}

// The rows of filter that hold anything, one line each, the comparison by its
// operator: for readable comparisons in tests.
inline QStringList describe(const FilterStatements::Filter& filter)
{
    QStringList out;
    for (size_t i = 0; i < filter.conditions.size(); ++i) {
        const FilterStatements::ConditionRow& r = filter.conditions[i];
        if (r != FilterStatements::ConditionRow{})
            out << QStringLiteral("%1: %2|%3|%4|%5")
                       .arg(i + 1)
                       .arg(r.connector, r.field, FilterStatements::operatorOf(r.comparison), r.value);
    }
    for (size_t k = 0; k < filter.sorts.size(); ++k) {
        const FilterStatements::SortRow& s = filter.sorts[k];
        if (s != FilterStatements::SortRow{})
            out << QStringLiteral("sort %1: %2|%3").arg(k + 1).arg(s.field, s.direction);
    }
    out << QStringLiteral("wildcard: ") + filter.wildcard;
    return out;
}

// Five records, Ids 1 to 5: "oak" in the keywords of 1 and 3 and in the notes
// of 4, the capitals "ORDER" in the keywords of 3, a quote in the notes of 2,
// stamps in neither Id nor keyword order, and record 5 all NULL.
inline void fillFiveRecords(TempDatabase& db)
{
    db.insert({QStringLiteral("oak table"), QStringLiteral(""), QStringLiteral("20240101_000000")});
    db.insert({QStringLiteral("pine"), QStringLiteral("can't stop"), QStringLiteral("20240301_000000")});
    db.insert({QStringLiteral("BORDERS of oak"), {}, QStringLiteral("20240201_000000")});
    db.insert({QStringLiteral("birch"), QStringLiteral("oak leaf"), QStringLiteral("20231201_000000")});
    db.insert({{}, {}, {}});
}

} // namespace FilterBuilder
