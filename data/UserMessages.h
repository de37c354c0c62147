#pragma once

#include "data/engine/EngineError.h"
#include "data/engine/StorableText.h"

#include <QString>
#include <QStringList>

class Connection;

// What the user reads when the database file is not what it seems, or a text
// cannot be stored: each sentence says what happened and what to do next, in
// plain words; the engine's own words follow only as details. The data layer and the sessions
// take their sentences from here, so that each is written once.
class UserMessages {
public:
    // The database's name (path) names something other than a file: what, in
    // words ("a folder", "a named pipe", ...).
    static QString notAFile(const QString& path, const QString& what);
    // The symbolic links at path lead round in a circle.
    static QString linkLoop(const QString& path);
    // This user may not read the file at path, or search a folder on the way to it.
    static QString notReadable(const QString& path);
    // The user's sentence for an error that an engine raised with its own
    // words only (EngineError::fromEngine()) on the database at path (for a
    // server, the link file that names it), by the error's kind, with those
    // words as details; server tells that the database is a server's, whose
    // sentences speak of the server. The error's message as it is for an
    // error already worded. A Replaced file that is no longer there at all is
    // said to be gone.
    static QString of(const EngineError& error, const QString& path, bool server = false);
    // The user's sentence for an error that the file engine raised with its
    // own words only as it opened the database file at path: one that could
    // not be opened (and, where there is no file, how to make one), one of
    // the older format (and how to copy its records into a new one), one
    // that is no database; as of() for any other.
    static QString opening(const EngineError& error, const QString& path);
    // The same as of() for an error met on connection's database.
    static QString of(const EngineError& error, const Connection& connection);
    // This user may only read the database file (links followed), not
    // change it: the file is not writable, or (folder) its folder, where its
    // journal goes; what the administrator changes.
    static QString readOnly(const QString& file, bool folder);
    // The open database file at path is no longer there.
    static QString gone(const QString& path);
    // The file at path holds something other than a database; details are
    // the engine's words.
    static QString notADatabase(const QString& path, const QString& details);
    // The database file at path lacks the program's tables (needed): found
    // are the tables and views it holds.
    static QString missingTables(const QString& path, const QStringList& found, const QStringList& needed);
    // The program ran short of memory while it did what the user asked.
    static QString outOfMemory();
    // Something failed that the program has no sentence of its own for; the
    // failure's words follow as details.
    static QString unexpected();
    // The database file at path was replaced since it was opened: the
    // program has opened the file there now, shows its records and works on it.
    static QString replaced(const QString& path);
    // Nothing was written because the text typed into field holds what
    // refusal names (StorableText); button is the one to press once it is
    // removed.
    static QString unstorableText(const QString& field, const QString& text, const StorableText::Refusal& refusal,
                                  const QString& button);
    // A result would have taken more than limitBytes, the most that one
    // result may take (Snapshot::machineLimit()), so its read stopped.
    static QString resultTooLarge(size_t limitBytes);
    // The memory ran out while a result was read, so its read stopped.
    static QString outOfMemoryWhileReading();
    // The database keeps no change log of its records: no history to show,
    // no deleted record to put back.
    static QString noHistory();
    // A deleted record was not put back under its Id id, as another record
    // has that Id now (EngineError::Kind::KeyTaken); the question whether to
    // put it back as a new record instead.
    static QString restoreIdTaken(const QString& id);
    // The deleted record of Id oldId was put back as a new record, Id newId.
    static QString restoredAsNew(const QString& oldId, const QString& newId);
};
