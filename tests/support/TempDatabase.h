#pragma once

#include "data/postgres/PostgresHandles.h"
#include "data/sqlite/SqliteHandles.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>
#include <vector>

class Connection;

// The program's two tables in a temporary folder, as if the folder held an
// executable: either the database file Kampelorivandra.mdb itself, or, on the
// server half of the suite, a new database on the tests' server and the link
// file Kampelorivandra.mdb naming it. Reads and writes go through a connection
// of its own, straight to SQLite or libpq, so that tests check the database
// independently of the program's engine layer.
class TempDatabase {
public:
    enum class Kind { File, Server };

    // A record of the main table; nullopt stands for NULL.
    struct Row {
        std::optional<QString> steekweoorden;
        std::optional<QString> aantek;
        std::optional<QString> stamp;
    };

    // The kind that this run of the suite tests: Server when
    // TestServer::chosen(), else File.
    static Kind kindUnderTest();
    // fileValue on the file half of the suite, serverValue on the server half:
    // for what the two engines say or do differently.
    template <typename T>
    static T byKind(T fileValue, T serverValue)
    {
        return kindUnderTest() == Kind::Server ? serverValue : fileValue;
    }

    // Creates the folder and, unless createFile is false, the database (and
    // for a server, the link file) of the kind under test.
    explicit TempDatabase(bool createFile = true);
    TempDatabase(Kind kind, bool createFile);
    // Drops a server database again.
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    Kind kind() const { return kind_; }
    QString folder() const { return dir_.path(); }
    // The path of a pretended executable in the folder.
    QString exePath() const { return dir_.path() + QStringLiteral("/Kampelorivandra"); }
    // The database file, or the link file for a server database.
    QString filePath() const { return dir_.path() + QStringLiteral("/Kampelorivandra.mdb"); }
    // The server database's name; empty for a file.
    QString serverDatabase() const { return serverDatabase_; }

    // Gives the database its change log as kampelo-makedb --add-history
    // does: an "as found" version of every record, by who on a file (on a
    // server by the role signed in, the tables' owner), then the triggers.
    void addHistory(const QString& who = QStringLiteral("tester"));

    // Inserts a record and returns its Id.
    qint64 insert(const Row& row);
    // Runs one or more statements; fails the test via an exception on error.
    // On a server, the main table's next Id then continues after its largest.
    void exec(const QString& sql);
    // All rows of a SELECT, every cell as text, NULL as the marker "<NULL>".
    std::vector<QStringList> rows(const QString& sql);
    // The first cell of the first row of a SELECT.
    QString scalar(const QString& sql);
    // The main table's records in Id order, each as the texts of columns (a
    // SELECT list) joined by '|', NULL as "<NULL>".
    QStringList records(const QString& columns = QStringLiteral("Id, Steekweoorden, Aantek, Stamp"));
    // Gives con the connection string that the program's data module would
    // give it for this folder, and opens it. Raises EngineError as opening does.
    void connect(Connection& con) const;
    // Makes every statement of kind event (INSERT, UPDATE or DELETE) on the
    // main table fail with message, as a write-protected database would.
    void refuse(const QString& event, const QString& message);
    // The number of tables in the database, the engine's own bookkeeping included.
    int tableCount();
    // What describes the tables (and a file's user version), to tell that nothing changed them.
    std::vector<QStringList> schema();
    // SQL for the bytes of the text expression in capital hexadecimal digits.
    QString hexOf(const QString& expression);

private:
    sqlite3* db();
    PGconn* server();
    // Prepares one statement; raises std::runtime_error with the engine's message.
    SqliteStatement prepare(const QString& sql);

    Kind kind_;
    QTemporaryDir dir_;
    SqliteDb db_;
    QString serverDatabase_;
    PgConnection server_;
};
