#pragma once

#include "data/FieldTable.h"
#include "data/engine/StorableText.h"
#include "data/engine/StoredValue.h"
#include "statements/RecordValues.h"

#include <QString>

#include <optional>
#include <vector>

class Query;
class SqlLiterals;

// The record being worked on, without a window: the field descriptor table
// with its old-value and new-value columns, whether a record was chosen from
// the grid, and the steps that write it back. The record editor's handlers and
// the browser's New and Mutate delegate to it; it shows nothing itself but
// returns an outcome that the window turns into its message.
//
// Update and delete act only on the record as the grid showed it (the
// old-value column) and only while the stored record still holds every one of
// those values, so that a change another copy made meanwhile is never
// overwritten. When it does not, the session reads the record as it is stored
// now and makes that the old values, and an update merges field by field: a
// field only the other user changed takes what they stored, a field only this
// user changed keeps the typing, and a field both changed keeps the typing for
// the user to decide on (keep theirs with takeTheirs()). Updating the merged
// texts then stores both users' changes, guarded against the values just read.
// A record that another user deleted stays deleted: update and delete then
// write nothing, insert stores the typed values anew.
//
// Each write is signed with who made it where the database keeps its change
// log (Engine::writeSigned()): on a file the statement and the log's who run
// in one transaction.
//
// Before each write the session looks whether another file has taken the
// database file's place (Connection::reopenIfReplaced()); the write then goes
// to the file there now, guarded as ever, and the result's notice says so.
class RecordSession {
public:
    // What a write came to.
    enum class Outcome {
        Written,              // the statement changed the table
        ChangedByAnotherUser, // no stored record holds the old values any more
        InputError,           // the validation said "fout": nothing was written
        NoRecordChosen,       // update or delete without a record read from the grid
        RecordGone,           // update or delete of a record that another user deleted, as found before
        UnstorableText,       // a text to be written holds what cannot be stored (StorableText): nothing was written
    };

    // The texts of the editor's four controls, which stand for field rows 1 to 4,
    // and whether the user changed the two that take typing since they were
    // filled. A field the user left alone is written back exactly as stored,
    // even where its text could not show every byte of it.
    struct Texts {
        QString id;
        QString keywords;
        QString notes;
        QString stamp;
        bool keywordsEdited = true;
        bool notesEdited = true;
        bool operator==(const Texts&) const = default;
    };

    // What a write came to and, when another user changed the record since it
    // was read (ChangedByAnotherUser), what they did: deleted it, or changed
    // the field rows listed (their stored values now differ from the old ones
    // that the write was guarded by; the old-value column now holds them).
    // For UnstorableText: the field row of the first such text, and what in it
    // cannot be stored.
    struct Result {
        explicit Result(Outcome what = Outcome::Written)
            : outcome(what)
        {
        }
        Outcome outcome;
        bool deleted = false;
        std::vector<int> changedRows;
        // After an update found the record changed, the field rows by how
        // they were merged with the record as stored now: those that take the
        // stored value (only the other user changed them, or both to the same
        // value), those that keep the typing (only this user changed them),
        // and those that both users changed differently, which keep the
        // typing for the user to decide on.
        std::vector<int> takenRows;
        std::vector<int> keptRows;
        std::vector<int> conflictRows;
        // What the editor shows after that merge; updating it stores this
        // user's changes and the other user's. The typed fields' edited flags
        // say which keep the typing.
        Texts merged;
        // What the user is told besides the outcome: that another file had
        // taken the database file's place, so that the write went to the file
        // there now (and was checked against the record as it holds it); empty
        // when nothing happened besides.
        QString notice;
        int unstorableRow = 0;
        std::optional<StorableText::Refusal> unstorable;
        bool operator==(const Result&) const = default;
    };

    // Field rows of the fixed pairing with the editor's four controls.
    static constexpr int kIdRow = 1;
    static constexpr int kKeywordsRow = 2;
    static constexpr int kNotesRow = 3;
    static constexpr int kStampRow = 4;

    // The verdicts of the validation.
    static const QString kGoed;
    static const QString kFout;

    // grid is the query the browser's grid shows, which the writes and the
    // reloads run on; side is the query the merge runs on. Both must outlive
    // the session.
    RecordSession(Query& grid, Query& side);

    FieldTable& fields() { return fields_; }
    const FieldTable& fields() const { return fields_; }

    // Sizes the field descriptor table and describes the table's four fields.
    void describeFields();

    // Reads every field of the grid's current row (by the field's name) into
    // the old-value column, keeping each value's exact bytes beside it, and
    // marks a record chosen, once the grid's rows still to come are read.
    // With no current row every field reads as the empty text. Raises
    // EngineError when the grid query is closed or lacks a field, or the read
    // of the rest fails; nothing is stored then.
    void chooseCurrentRow();
    // Opens for a new record: no record is chosen; the old-value column keeps
    // what it holds (the merge still copies it).
    void chooseNone();
    // Whether a record read from the grid is being edited: Mutate on a grid row
    // that holds an Id.
    bool recordChosen() const;
    // Whether a write found that another user deleted the chosen record.
    bool recordGone() const { return gone_; }
    // The old values of field rows 1 to 4, as the editor's controls show them.
    Texts oldTexts() const;
    // The database's name, for the top of a printed record.
    QString databaseName() const;
    // The old value of field row row as stored: the bytes read with it while
    // the old-value column still holds their text, else that text.
    StoredValue oldStored(int row) const;

    // Whether controls hold typing that is not stored: a typed field the user
    // changed since it was filled.
    static bool hasTyping(const Texts& controls);
    // controls with field row row taking the value stored now (the old value)
    // in place of the typing, as a field left alone: a conflict that the user
    // settles for the other user's change.
    Texts takeTheirs(Texts controls, int row) const;

    // The capture: controls into the new-value column of rows 1 to 4, then the
    // stamp row replaced by stamp (the time of the capture).
    void capture(const Texts& controls, const QString& stamp);
    // The validation: "fout" when a required field's new value is empty, else
    // "goed"; then "0" for the empty new values of numeric fields. Returns the
    // verdict, which verdict() keeps.
    QString validate();
    QString verdict() const { return verdict_; }

    // Capture and validate, then insert the new values. InputError writes
    // nothing, nor does UnstorableText: a new value that StorableText refuses.
    // Raises EngineError when the engine refuses the statement, or when the
    // file that took the database file's place cannot be opened.
    Result insert(const Texts& controls, const QString& stamp);
    // Capture and validate, then update the chosen record while it still holds
    // the old values. A field the user changed whose text StorableText refuses
    // gives UnstorableText and nothing is written; a field left alone is
    // written back as stored, whatever its bytes. Raises EngineError when the
    // engine refuses the statement. When the record no longer holds the old
    // values, the result tells how controls merge with the record as stored
    // now (takenRows, keptRows, conflictRows, merged).
    Result update(const Texts& controls, const QString& stamp);
    // Delete the chosen record while it still holds the old values; the
    // controls play no part. Raises EngineError when the engine refuses it.
    Result remove();

    // Reloads the grid query with every record in Id order, its current row
    // the record that the last write wrote or found changed, or after a delete
    // (or a record found deleted) the record that took its place, else the
    // last; the first row when no write came before. The row is found also
    // when the grid reads its rows in steps and it comes in a later one.
    void showWholeTable();
    // The same, on the record of Id id: after a record was put into the table
    // otherwise than by this session (a deleted record put back).
    void showWholeTableOn(const StoredValue& id);
    // Empties the merge table and fills it with the old values, on the side
    // query, in the file that took the database file's place if another did.
    // Returns the notice that says so; empty when the file is the one open.
    // Raises EngineError when the engine refuses a statement.
    QString copyToMergeTable();

private:
    // Where the grid goes after a write: the record of Id id, or the first
    // after it; the last row when id is not known.
    struct Landing {
        std::optional<StoredValue> id;
        bool after = false;
    };

    // Runs a guarded update or delete on the grid query.
    Result writeGuarded(const QString& statement, bool remove);
    // Opens the file that took the database file's place, if another did:
    // the record found gone in the old file may be there. The notice for the
    // user; empty when the file is the one open.
    QString reopenIfReplaced();
    // After a guarded write that changed nothing: reads the record as stored
    // now into the old values and tells what differs, or that it is gone.
    Result takeStoredRecord();
    // UnstorableText for the first of rows whose new value StorableText
    // refuses; nullopt when every one can be stored.
    std::optional<Result> unstorableIn(const std::vector<int>& rows) const;
    // The value forms of the grid query's engine.
    const SqlLiterals& literals();
    // After an update found the record changed: merges controls, typed over
    // the values read, with the record as stored now, field by field.
    void merge(Result& result, const Texts& controls, const RecordValues& read) const;
    // Rows 1 to 4 as stored when read.
    RecordValues readValues() const;
    // What the update writes: the new values, where a field the user left alone
    // keeps its bytes as read.
    RecordValues writtenValues(const Texts& controls, const RecordValues& read) const;

    Query& grid_;
    Query& side_;
    FieldTable fields_;
    std::vector<StoredValue> stored_; // the old values' bytes, field rows 1 to N
    bool chosen_ = false;
    bool gone_ = false; // another user deleted the chosen record
    std::optional<Landing> landing_;
    QString verdict_;
};
