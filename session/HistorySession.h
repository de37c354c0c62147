#pragma once

#include "session/RecordSession.h"
#include "statements/RecordValues.h"

#include <QString>

#include <optional>
#include <vector>

class Query;

// The record history, without a window: who made a record's current version
// and when, every version of a record with the fields each changed, a
// version's values put back into the editor's texts, and the records that
// were deleted, searched and put back under their own Id (or, where another
// record has that Id now, as a new record). The change log itself is kept by
// the database, which logs every write, a put-back record's included, in its
// turn; the session only reads it and inserts.
//
// A database without a change log has no history: available() is false, and
// the rest finds nothing.
class HistorySession {
public:
    // One row of the change log: a version of a record.
    struct Version {
        qint64 change = 0; // the change's number across the table
        StoredValue id;
        qint64 version = 0;  // 1, 2, ... for the record, across deletes and restores
        QString kind;        // "inserted", "changed", "deleted", "restored" or "as found"
        RecordValues values; // the fields after the change (for a delete, as they were)
        QString changedAt;   // when, UTC, as the log holds it
        QString changedBy;   // who; "unknown" where another tool wrote
        // The field rows (RecordSession::kKeywordsRow, ...) whose value differs
        // from the version before; none for the first.
        std::vector<int> changedRows;
        bool operator==(const Version&) const = default;
    };

    // What putting a deleted record back came to.
    struct Restore {
        enum class Outcome {
            Restored, // the record is back, under id
            IdTaken,  // another record has the Id now (restored meanwhile, or given anew): nothing was written
        };
        Outcome outcome = Outcome::Restored;
        StoredValue id; // the Id the record has now; for IdTaken, the Id asked for
        // Told besides: another file took the database file's place, and the
        // record went to the file there now. Empty when nothing happened besides.
        QString notice;
        bool operator==(const Restore&) const = default;
    };

    // side is the query that reads the log and inserts, beside the grid's,
    // so that the grid keeps what it shows until it is reloaded; it must
    // outlive the session.
    explicit HistorySession(Query& side);

    // Whether the database keeps a change log. Raises EngineError only when
    // the database cannot be reached.
    bool available();

    // The latest version of the record of Id id: who made what the record
    // holds now, and when; nullopt without a log or without a row for it.
    std::optional<Version> current(const StoredValue& id);
    // Every version of the record of Id id, newest first, each with the
    // fields it changed from the one before; none without a log.
    std::vector<Version> versions(const StoredValue& id);

    // The field rows of the three typed and stamped fields whose value in
    // version differs from shown (what the editor's controls hold now).
    static std::vector<int> differences(const Version& version, const RecordSession::Texts& shown);
    // shown with the keywords and notes of version in place of the typing,
    // marked as typed where they differ, so that Update writes them (guarded
    // as any update, and logged in its turn); Id and stamp stay as shown.
    static RecordSession::Texts restored(const Version& version, const RecordSession::Texts& shown);

    // The records whose latest change is their delete, newest first, as they
    // were when deleted (kind "deleted"); with search not empty, only those
    // whose keywords, notes or stamp hold it, without regard to case.
    std::vector<Version> deleted(const QString& search = QString());
    // Puts deleted record back under its own Id. IdTaken when another record
    // has that Id now (the table's key refuses it). Raises EngineError when
    // the engine refuses the insert otherwise.
    Restore restore(const Version& record);
    // Puts deleted record back as a new record, which the table numbers: for
    // a record whose Id another record has now. Raises as restore().
    Restore restoreAsNew(const Version& record);

private:
    // Reads the open side query's rows into versions.
    std::vector<Version> readVersions();
    // Inserts record's values, with its Id or without.
    Restore insert(const Version& record, bool withId);

    Query& side_;
};
