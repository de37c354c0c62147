#include "statements/SearchStatement.h"

#include "statements/IdSteps.h"
#include "statements/Quoting.h"

namespace {

// With its blanks shown as '.': SELECT.*.FROM.Kampelorivandra_tab1..WHERE..
const QString kSelect = QStringLiteral("SELECT * FROM Kampelorivandra_tab1  WHERE  ");

// The condition for the quoted pattern (arg() does not look for markers in
// what it puts in). With its blanks shown as '.':
// Steekweoorden.like..%1.OR.Aantek.like..%1.OR.Stamp.like..%1
QString condition(const QString& text)
{
    static const QString kTemplate = QStringLiteral("Steekweoorden like  %1 OR Aantek like  %1 OR Stamp like  %1");
    return kTemplate.arg(Statements::quoted(QStringLiteral("%") + text + QStringLiteral("%")));
}

} // namespace

QString SearchStatement::forText(const QString& text)
{
    return kSelect + condition(text);
}

Query::IdSteps SearchStatement::steps(const QString& text)
{
    // The range is put after the condition, never through arg(): the text
    // may hold markers of its own. Each step in Id order, as the steps come,
    // so that the records show in Id order on every engine.
    return {QStringLiteral("Kampelorivandra_tab1"),
            [bracketed = QStringLiteral("(") + condition(text) + QStringLiteral(") AND ")](qint64 first, qint64 last) {
                return kSelect + bracketed + Statements::idFromTo(first, last) + QStringLiteral(" ORDER BY  Id");
            },
            Statements::firstIdFrom};
}
