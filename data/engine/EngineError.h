#pragma once

#include <QString>
#include <stdexcept>

#include <chrono>

// An error raised by the engine layer: a refused statement, a file that cannot be
// opened, a field that the open result lacks. Carries the message and the kind
// of failure; the window layer shows it, nothing in the engine layer catches it.
// The engines raise DiskFull, Replaced and Locked, which a statement meets as
// it runs, and the file's engine Rejected, with their own words only: the
// query that ran it puts the user's sentence, which names the database file,
// before them (UserMessages); so does the connection for NotADatabase, which
// the file engine meets as it opens. Every other error's message is what the
// user reads.
class EngineError : public std::runtime_error {
public:
    enum class Kind {
        Other,         // the message says it all
        NotAFile,      // the database's name is a folder, a pipe, a device or a socket
        LinkLoop,      // the symbolic links on the way to the file lead round in a circle
        NotReadable,   // this user may not read the file, or search a folder on the way to it
        DiskFull,      // the disk (or the largest size the file may grow to) has no room for the change
        Replaced,      // another file was put in the open file's place
        TimedOut,      // a reading statement ran past its time limit and was ended
        Stopped,       // the user stopped the statement while it ran
        Unstorable,    // a text that the engine cannot hold (a NUL, bytes that are no UTF-8); nothing was sent
        TooLarge,      // a result would have taken more memory than one result may
        OutOfMemory,   // the memory ran out while a result was read
        Rejected,      // the engine did not understand the statement (its syntax, a name it does not know)
        Locked,        // another connection held the database or the records locked for longer than the wait
        NotADatabase,  // the file holds something other than a database (a text saved under its name)
        MissingTables, // the database file lacks one of the program's tables
        Gone,          // the open database file was removed, or moved away, and nothing stands in its place
    };

    explicit EngineError(const QString& message);
    EngineError(Kind kind, const QString& message);

    // A statement ended at its time limit of limit; details holds the
    // engine's own words.
    static EngineError timedOut(std::chrono::milliseconds limit, const QString& details);
    // A statement the user stopped; details holds the engine's own words.
    static EngineError stopped(const QString& details);

    // The message as the user sees it.
    QString message() const;
    // The kind of failure; raises nothing.
    Kind kind() const { return kind_; }

private:
    Kind kind_ = Kind::Other;
};
