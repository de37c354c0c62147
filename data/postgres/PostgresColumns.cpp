#include "data/postgres/PostgresColumns.h"

#include "data/postgres/PostgresSqlText.h"

#include <QByteArray>

#include <cstring>

namespace {

// Type numbers of the server's built-in types (pg_type.oid).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

Snapshot::Kind kindOf(Oid type)
{
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return Snapshot::Kind::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return Snapshot::Kind::Real;
    case kBytea:
        return Snapshot::Kind::Blob;
    case kBool:
        return Snapshot::Kind::Integer;
    default:
        return Snapshot::Kind::Text;
    }
}

// Names the server gives a result column of its own: an expression without a
// name ("?column?"), one named after a keyword of its syntax, or a value cast
// to a type, named after the type.
bool isGeneratedName(const QString& name)
{
    static const QStringList names{
        "?column?",        "case",           "array",        "current_date", "current_time", "current_timestamp",
        "localtime",       "localtimestamp", "current_user", "current_role", "session_user", "user",
        "current_catalog", "current_schema", "system_user",  "int2",         "int4",         "int8",
        "numeric",         "float4",         "float8",       "bool",         "text",         "varchar",
        "bpchar",          "date",           "time",         "timetz",       "timestamp",    "timestamptz",
        "interval",        "bytea"};
    return names.contains(name);
}

// The server names an expression after its function (an unnamed count(*) is
// "count"), which the statement holds only where it calls it; a column of a
// UNION or a subquery comes with its table column's name, which the statement
// may not spell at all (SELECT *).
QStringList columnNames(const PGresult* description, const PostgresSqlText& text)
{
    QStringList names;
    int expressionNumber = 1000;
    for (int c = 0; c < PQnfields(description); ++c) {
        const QString name = QString::fromUtf8(PQfname(description, c));
        const bool ofTable = PQftable(description, c) != InvalidOid;
        const bool named
            = ofTable || text.isAlias(name) || (!isGeneratedName(name) && (text.isNamed(name) || !text.isCalled(name)));
        if (named) {
            const QString spelled = text.spellingOf(name);
            names << (spelled.isEmpty() ? name : spelled);
        } else {
            names << QStringLiteral("Expr%1").arg(expressionNumber++);
        }
    }
    return names;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of a bytea value in the server's hex output ("\x0a1b..."); the
// text itself when it is not in that form.
QByteArray blobBytes(const char* text, int size)
{
    if (size < 2 || text[0] != '\\' || text[1] != 'x' || size % 2 != 0)
        return QByteArray(text, size);
    QByteArray bytes;
    bytes.reserve((size - 2) / 2);
    for (int i = 2; i < size; i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return QByteArray(text, size);
        bytes += char(high * 16 + low);
    }
    return bytes;
}

} // namespace

PostgresColumns PostgresColumns::of(const PGresult* description, const PostgresSqlText& text)
{
    PostgresColumns columns;
    columns.names_ = columnNames(description, text);
    for (int c = 0; c < PQnfields(description); ++c) {
        columns.kinds_.push_back(kindOf(PQftype(description, c)));
        columns.booleans_.push_back(PQftype(description, c) == kBool);
    }
    return columns;
}

PostgresColumns PostgresColumns::oneText(const QString& name)
{
    PostgresColumns columns;
    columns.names_ = QStringList{name};
    columns.kinds_ = {Snapshot::Kind::Text};
    columns.booleans_ = {false};
    return columns;
}

void PostgresColumns::appendRows(const PGresult* result, Snapshot& snapshot) const
{
    const int rows = PQntuples(result);
    const int columns = int(kinds_.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int size = PQgetlength(result, r, c);
            if (size == 0 && PQgetisnull(result, r, c)) { // NULL has no bytes: only then ask
                snapshot.appendNull();
                continue;
            }
            const char* value = PQgetvalue(result, r, c);
            if (booleans_[size_t(c)]) {
                snapshot.append(Snapshot::Kind::Integer, *value == 't' ? "1" : "0", 1);
                continue;
            }
            const Snapshot::Kind kind = kinds_[size_t(c)];
            if (kind == Snapshot::Kind::Blob) {
                const QByteArray bytes = blobBytes(value, size);
                snapshot.append(kind, bytes.constData(), size_t(bytes.size()));
            } else {
                snapshot.append(kind, value, size_t(size));
            }
        }
    }
}

qint64 changedRowsOf(const PGresult* result)
{
    const char* status = PQcmdStatus(const_cast<PGresult*>(result));
    for (const char* verb : {"INSERT ", "UPDATE ", "DELETE ", "MERGE "}) {
        if (std::strncmp(status, verb, std::strlen(verb)) == 0)
            return QByteArray(PQcmdTuples(const_cast<PGresult*>(result))).toLongLong();
    }
    return 0;
}
