#include "data/Query.h"

#include "data/Connection.h"
#include "data/EngineError.h"

#include <sqlite3.h>

#include <cctype>
#include <cstring>

namespace {

// Whether text holds nothing but blanks, line breaks, semicolons and comments.
bool onlyTrivia(const char* p)
{
    while (*p) {
        if (*p == ';' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (!end)
                return true;
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// A result column that is an expression without a name of its own.
bool isUnnamedExpression(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_origin_name(stmt, column) != nullptr)
        return false;
    const char* name = sqlite3_column_name(stmt, column);
    if (name == nullptr || *name == '\0')
        return true;
    if (!(std::isalpha(static_cast<unsigned char>(*name)) || *name == '_' || (static_cast<unsigned char>(*name) & 0x80)))
        return true;
    for (const char* c = name; *c; ++c)
        if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' || (static_cast<unsigned char>(*c) & 0x80)))
            return true;
    return false;
}

} // namespace

Query::Query(Connection& connection, QObject* parent)
    : QObject(parent)
    , connection_(connection)
{
    connect(&connection_, &Connection::aboutToDisconnect, this, [this] {
        prepared_.reset();
        preparedCommand_.clear();
    });
}

Query::~Query() = default;

void Query::clearSql()
{
    sql_.clear();
}

void Query::addSql(const QString& line)
{
    sql_.append(line);
}

QString Query::commandText() const
{
    return sql_.join(QStringLiteral("\r\n"));
}

void Query::raise(const QString& message) const
{
    throw EngineError(message);
}

SqliteStatement Query::prepare(const QString& command) const
{
    sqlite3* db = connection_.handle();
    const QByteArray utf8 = command.toUtf8();
    const char* sqlText = utf8.constData();
    const char* tail = nullptr;
    SqliteStatement stmt;
    // Leading empty statements (a lone ";") are skipped.
    while (!stmt && *sqlText) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sqlText, -1, &raw, &tail) != SQLITE_OK)
            raise(QString::fromUtf8(sqlite3_errmsg(db)));
        stmt.reset(raw);
        if (!stmt && tail == sqlText)
            break;
        sqlText = tail;
    }
    if (!stmt)
        raise(QStringLiteral("The statement text is empty."));
    if (!onlyTrivia(tail))
        raise(QStringLiteral("Characters found after end of SQL statement."));
    return stmt;
}

void Query::execute()
{
    connection_.ensureConnected();
    const QString command = commandText();
    prepared_.reset();
    preparedCommand_.clear();
    SqliteStatement stmt = prepare(command);

    if (sqlite3_column_count(stmt.get()) > 0 && sqlite3_stmt_readonly(stmt.get())) {
        rowsAffected_ = 0;
        prepared_ = std::move(stmt);
        preparedCommand_ = command;
        return;
    }

    sqlite3* db = connection_.handle();
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raise(QString::fromUtf8(sqlite3_errmsg(db)));
    rowsAffected_ = sqlite3_total_changes64(db) - before;
}

void Query::open()
{
    if (active())
        return;
    connection_.ensureConnected();
    const QString command = commandText();
    SqliteStatement stmt = (prepared_ && preparedCommand_ == command) ? std::move(prepared_) : prepare(command);
    prepared_.reset();
    preparedCommand_.clear();

    sqlite3_stmt* s = stmt.get();
    const int columns = sqlite3_column_count(s);
    if (columns == 0)
        raise(QStringLiteral("The statement returns no result set."));

    QStringList names;
    names.reserve(columns);
    int expressionNumber = 1000;
    for (int c = 0; c < columns; ++c) {
        if (isUnnamedExpression(s, c))
            names.append(QStringLiteral("Expr%1").arg(expressionNumber++));
        else
            names.append(QString::fromUtf8(sqlite3_column_name(s, c)));
    }

    std::unique_ptr<Snapshot> snapshot = std::move(spare_);
    if (snapshot)
        snapshot->reset(std::move(names));
    else
        snapshot = std::make_unique<Snapshot>(std::move(names));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // Text of NULL is a null pointer; any other value converts to text.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            if (text == nullptr)
                snapshot->appendNull();
            else
                snapshot->appendText(text, size_t(sqlite3_column_bytes(s, c)));
        }
    }
    if (rc != SQLITE_DONE)
        raise(QString::fromUtf8(sqlite3_errmsg(connection_.handle())));
    stmt.reset();
    snapshot->finish();

    emit aboutToChangeState();
    snapshot_ = std::move(snapshot);
    recNo_ = snapshot_->rowCount() > 0 ? 0 : -1;
    emit stateChanged();
    emit currentRowChanged(recNo_);
}

void Query::close()
{
    if (!active())
        return;
    emit aboutToChangeState();
    spare_ = std::move(snapshot_);
    recNo_ = -1;
    emit stateChanged();
    emit currentRowChanged(recNo_);
}

int Query::recordCount() const
{
    return snapshot_ ? snapshot_->rowCount() : 0;
}

void Query::setRecNo(int row)
{
    if (!snapshot_ || row < 0 || row >= snapshot_->rowCount() || row == recNo_)
        return;
    recNo_ = row;
    emit currentRowChanged(recNo_);
}

QString Query::fieldByName(const QString& name) const
{
    if (!snapshot_)
        raise(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
    const int column = snapshot_->columnIndex(name);
    if (column < 0)
        raise(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    if (recNo_ < 0)
        return {};
    return snapshot_->text(recNo_, column);
}
