#include "data/postgres/PostgresMessage.h"

#include "data/postgres/PostgresConnectionString.h"

#include <cstring>

namespace {

bool hasClass(const char* state, const char* sqlClass)
{
    return state != nullptr && std::strncmp(state, sqlClass, 2) == 0;
}

bool is(const char* state, const char* code)
{
    return state != nullptr && std::strcmp(state, code) == 0;
}

} // namespace

QString trimmedMessage(const char* message)
{
    return QString::fromUtf8(message ? message : "").trimmed();
}

QString serverDetails(const PGresult* failure)
{
    const char* primary = PQresultErrorField(failure, PG_DIAG_MESSAGE_PRIMARY);
    QString details = primary ? trimmedMessage(primary) : trimmedMessage(PQresultErrorMessage(failure));
    if (const char* detail = PQresultErrorField(failure, PG_DIAG_MESSAGE_DETAIL))
        details += u'\n' + trimmedMessage(detail);
    return details;
}

QString refusalMessage(const PGresult* failure, const QString& user)
{
    const char* state = PQresultErrorField(failure, PG_DIAG_SQLSTATE);
    QString what;
    if (is(state, "40001") || is(state, "40P01")) { // serialization_failure, deadlock_detected
        what = QStringLiteral("Another copy of the program changed the same records at the same moment, so the "
                              "statement was stopped. Try again.");
    } else if (is(state, "42501")) { // insufficient_privilege
        what = QStringLiteral("The database server does not let the user %1 do this. The administrator must give "
                              "the user's role the rights that the program needs.")
                   .arg(user);
    } else if (hasClass(state, "42")) { // syntax_error_or_access_rule_violation
        what = QStringLiteral("The database server did not understand the statement. Correct it and run it again.");
    } else if (hasClass(state, "22")) { // data_exception
        what = QStringLiteral("The database server could not work the statement out with these values. Correct them "
                              "and run it again.");
    } else if (hasClass(state, "23")) { // integrity_constraint_violation
        what = QStringLiteral("The database server refused the change, as it breaks a rule of the table. Correct "
                              "the values and try again.");
    } else if (hasClass(state, "53")) { // insufficient_resources
        what = QStringLiteral("The database server ran short of room (disk, memory or connections). Try again "
                              "later, and tell the administrator if it keeps happening.");
    } else if (hasClass(state, "57")) { // operator_intervention
        what = QStringLiteral("The database server stopped the statement (it may be stopping or restarting). Try "
                              "again in a moment.");
    } else {
        what = QStringLiteral("The database server refused the statement. Try again, and tell the administrator if "
                              "it keeps happening.");
    }
    return what + QStringLiteral("\n\nDetails: ") + serverDetails(failure);
}
