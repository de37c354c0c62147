#pragma once

// The change log that a database keeps of its main table Kampelorivandra_tab1:
// one row per change of a record, written by triggers on the main table in the
// same transaction as the change (copy/HistorySchema.h makes them). On a
// server the names are folded to lower case, as the server folds unquoted
// names; unquoted, the same names reach the same table on both engines.
//
// A row holds the record's four fields after the change (for a delete, as they
// were when deleted), the record's version (1, 2, ... per Id, going on across
// a delete and a restore), the kind of change, when (the engine's clock in
// UTC, 'YYYY-MM-DD HH:MM:SS.SSS') and who. Change numbers grow across the
// whole table in the order the changes committed, so "the changes after
// change N" misses none that commits later.
namespace HistoryTable {

inline constexpr const char* kTable = "Kampelorivandra_hist";

// The columns, in the table's order.
inline constexpr const char* kChange = "Change";   // the change number, the table's primary key
inline constexpr const char* kId = "Id";           // the record's Id
inline constexpr const char* kVersion = "Version"; // 1, 2, ... per record
inline constexpr const char* kKind = "Kind";       // one of the kinds below
inline constexpr const char* kKeywords = "Steekweoorden";
inline constexpr const char* kNotes = "Aantek";
inline constexpr const char* kStamp = "Stamp";
inline constexpr const char* kChangedAt = "ChangedAt"; // 'YYYY-MM-DD HH:MM:SS.SSS', UTC
inline constexpr const char* kChangedBy = "ChangedBy"; // who: see below

inline constexpr const char* kColumns[]
    = {kChange, kId, kVersion, kKind, kKeywords, kNotes, kStamp, kChangedAt, kChangedBy};

// The kinds of change. An insert of an Id whose last version is a delete is a
// restore.
inline constexpr const char* kInserted = "inserted";
inline constexpr const char* kChanged = "changed";
inline constexpr const char* kDeleted = "deleted";
inline constexpr const char* kRestored = "restored";
// The first version of a record that was there before the database kept its
// history (or that a copy brought over without one).
inline constexpr const char* kAsFound = "as found";

// Who changed a file when the program did not say: another tool, a script. On
// a server, who is always the role that signed in.
inline constexpr const char* kUnknownUser = "unknown";

} // namespace HistoryTable
