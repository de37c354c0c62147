#include "statements/SearchStatement.h"

#include "statements/Quoting.h"

QString SearchStatement::forText(const QString& text)
{
    // %1 is the quoted pattern (arg() does not look for markers in what it
    // puts in). With its blanks shown as '.':
    // SELECT.*.FROM.Kampelorivandra_tab1..WHERE..Steekweoorden.like..%1.OR.Aantek.like..%1.OR.Stamp.like..%1
    static const QString kTemplate = QStringLiteral(
        "SELECT * FROM Kampelorivandra_tab1  WHERE  Steekweoorden like  %1 OR Aantek like  %1 OR Stamp like  %1");
    return kTemplate.arg(Statements::quoted(QStringLiteral("%") + text + QStringLiteral("%")));
}
