#include "data/postgres/PostgresMessage.h"

#include <cstring>
#include <string_view>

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

EngineError::Kind kindOfState(const char* state)
{
    using Kind = EngineError::Kind;
    if (state == nullptr || std::strlen(state) != 5)
        return Kind::ServerRefused;
    const std::string_view code(state, 5);
    struct Coded {
        std::string_view code;
        Kind kind;
    };
    // The codes that say more than their class.
    static constexpr Coded kCodes[] = {
        {"25006", Kind::ChangeRefused}, // read_only_sql_transaction
        {"3D000", Kind::SignInRefused}, // invalid_catalog_name: the database named is not there
        {"23505", Kind::KeyTaken},      // unique_violation: the table's only unique key is its Id
        {"40002", Kind::Constraint},    // transaction_integrity_constraint_violation
        {"42501", Kind::NoPermission},  // insufficient_privilege
        {"53100", Kind::DiskFull},      // disk_full
        {"53200", Kind::OutOfMemory},   // out_of_memory
        {"55P03", Kind::Locked},        // lock_not_available: the lock wait ran out
        {"57014", Kind::ServerStopped}, // query_canceled
        {"XX001", Kind::Damaged},       // data_corrupted
        {"XX002", Kind::Damaged},       // index_corrupted
    };
    for (const Coded& coded : kCodes) {
        if (coded.code == code)
            return coded.kind;
    }
    static constexpr Coded kClasses[] = {
        {"08", Kind::ConnectionLost}, // connection_exception
        {"22", Kind::BadValue},       // data_exception
        {"23", Kind::Constraint},     // integrity_constraint_violation
        {"28", Kind::SignInRefused},  // invalid_authorization_specification
        {"40", Kind::Conflict},       // transaction_rollback: serialization_failure, deadlock_detected
        {"42", Kind::Rejected},       // syntax_error_or_access_rule_violation: the syntax, a name not known
        {"53", Kind::ServerShort},    // insufficient_resources
        {"57", Kind::ServerStopped},  // operator_intervention: shutdown, cannot connect now
    };
    for (const Coded& coded : kClasses) {
        if (coded.code == code.substr(0, 2))
            return coded.kind;
    }
    return Kind::ServerRefused;
}
