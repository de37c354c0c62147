#pragma once

#include "data/SqliteHandles.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <vector>

// A database file with the program's two tables in a temporary folder, as if
// it lay beside an executable in that folder. Reads and writes go through a
// connection of its own, straight to SQLite, so that tests check the file
// independently of the program's engine layer.
class TempDatabase {
public:
    // A record of the main table; nullopt stands for NULL.
    struct Row {
        std::optional<QString> steekweoorden;
        std::optional<QString> aantek;
        std::optional<QString> stamp;
    };

    // Creates the folder and, unless createFile is false, the database file.
    explicit TempDatabase(bool createFile = true);

    QString folder() const { return dir_.path(); }
    // The path of a pretended executable in the folder.
    QString exePath() const { return dir_.path() + QStringLiteral("/Kampelorivandra"); }
    QString filePath() const { return dir_.path() + QStringLiteral("/Kampelorivandra.mdb"); }

    // Inserts a record and returns its Id.
    qint64 insert(const Row& row);
    // Runs one or more statements; fails the test via an exception on error.
    void exec(const QString& sql);
    // All rows of a SELECT, every cell as text, NULL as the marker "<NULL>".
    std::vector<QStringList> rows(const QString& sql);
    // The first cell of the first row of a SELECT.
    QString scalar(const QString& sql);

private:
    sqlite3* db();
    // Prepares one statement; raises std::runtime_error with the engine's message.
    SqliteStatement prepare(const QString& sql);

    QTemporaryDir dir_;
    SqliteDb db_;
};
