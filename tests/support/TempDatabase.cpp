#include "tests/support/TempDatabase.h"

#include "tools/Schema.h"

#include <sqlite3.h>
#include <stdexcept>

TempDatabase::TempDatabase(bool createFile)
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    if (createFile)
        exec(QString::fromUtf8(kKampelorivandraSchema));
}

sqlite3* TempDatabase::db()
{
    if (!db_) {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(filePath().toUtf8().constData(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        SqliteDb db(raw);
        if (rc != SQLITE_OK)
            throw std::runtime_error("cannot open the test database");
        sqlite3_busy_timeout(db.get(), 5000);
        db_ = std::move(db);
    }
    return db_.get();
}

void TempDatabase::exec(const QString& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db(), sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string m = err ? err : "error";
        sqlite3_free(err);
        throw std::runtime_error(m);
    }
}

qint64 TempDatabase::insert(const Row& row)
{
    const SqliteStatement statement = prepare(
        QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Steekweoorden, Aantek, Stamp) VALUES (?,?,?)"));
    sqlite3_stmt* s = statement.get();
    const std::optional<QString>* values[] = {&row.steekweoorden, &row.aantek, &row.stamp};
    for (int i = 0; i < 3; ++i) {
        if (values[i]->has_value()) {
            const QByteArray u = values[i]->value().toUtf8();
            sqlite3_bind_text(s, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(s, i + 1);
        }
    }
    if (sqlite3_step(s) != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db()));
    return sqlite3_last_insert_rowid(db());
}

SqliteStatement TempDatabase::prepare(const QString& sql)
{
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db(), sql.toUtf8().constData(), -1, &raw, nullptr);
    SqliteStatement statement(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db()));
    return statement;
}

std::vector<QStringList> TempDatabase::rows(const QString& sql)
{
    const SqliteStatement statement = prepare(sql);
    sqlite3_stmt* s = statement.get();
    std::vector<QStringList> out;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            if (sqlite3_column_type(s, c) == SQLITE_NULL)
                row << QStringLiteral("<NULL>");
            else
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                                         sqlite3_column_bytes(s, c));
        }
        out.push_back(row);
    }
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db()));
    return out;
}

QString TempDatabase::scalar(const QString& sql)
{
    const auto r = rows(sql);
    return r.empty() || r.front().isEmpty() ? QString() : r.front().front();
}
