#pragma once

#include "tests/support/TempDatabase.h"

#include <QChar>
#include <QString>

// The change log of a test database, its rows written as the database writes
// them: for tests of what the program shows of a record's history and of
// its deleted records.
namespace HistoryLog {

// Gives db the change log, empty.
inline void give(TempDatabase& db)
{
    db.exec(QStringLiteral("CREATE TABLE Kampelorivandra_hist (Change bigint PRIMARY KEY, Id bigint, Version bigint, "
                           "Kind text, Steekweoorden text, Aantek text, Stamp text, ChangedAt text, ChangedBy text)"));
}

// One row of the log: change number change made version version of record
// id (kind "inserted", "changed", "deleted", "restored" or "as found"),
// leaving its fields as given, on day change of December 2026, by by.
inline void row(TempDatabase& db, int change, int id, int version, const char* kind, const char* keywords,
                const char* notes, const char* stamp, const char* by = "anna")
{
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_hist VALUES (%1, %2, %3, '%4', '%5', '%6', '%7', "
                           "'2026-12-%8 10:00:00', '%9')")
                .arg(change)
                .arg(id)
                .arg(version)
                .arg(QString::fromUtf8(kind), QString::fromUtf8(keywords), QString::fromUtf8(notes),
                     QString::fromUtf8(stamp))
                .arg(change, 2, 10, QChar(u'0'))
                .arg(QString::fromUtf8(by)));
}

// Record 1 in three versions (keywords "a", "b", "b"; notes "n", "n", "m";
// stamps s1 to s3, by anna, bert and carla), the table holding the last.
inline void recordInThreeVersions(TempDatabase& db)
{
    give(db);
    db.insert({QStringLiteral("b"), QStringLiteral("m"), QStringLiteral("s3")});
    row(db, 1, 1, 1, "inserted", "a", "n", "s1");
    row(db, 2, 1, 2, "changed", "b", "n", "s2", "bert");
    row(db, 3, 1, 3, "changed", "b", "m", "s3", "carla");
}

// Record 1 kept; 2 ("pine", by bert) and 4 ("Oak tree", by carla, the later)
// deleted; 3 deleted and restored, so in the table again.
inline void deletedRecords(TempDatabase& db)
{
    give(db);
    db.insert({QStringLiteral("kept"), QStringLiteral(""), QStringLiteral("s")});
    db.exec(QStringLiteral("INSERT INTO Kampelorivandra_tab1 (Id, Steekweoorden, Aantek, Stamp) VALUES "
                           "(3, 'back', 'n3', 's3')"));
    row(db, 1, 1, 1, "inserted", "kept", "", "s");
    row(db, 2, 2, 1, "inserted", "pine", "n2", "s2");
    row(db, 3, 3, 1, "inserted", "back", "n3", "s3");
    row(db, 4, 4, 1, "inserted", "Oak tree", "n4", "s4");
    row(db, 5, 2, 2, "deleted", "pine", "n2", "s2", "bert");
    row(db, 6, 3, 2, "deleted", "back", "n3", "s3");
    row(db, 7, 3, 3, "restored", "back", "n3", "s3");
    row(db, 8, 4, 2, "deleted", "Oak tree", "n4", "s4", "carla");
}

} // namespace HistoryLog
