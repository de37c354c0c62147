#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

#include <chrono>

// An error raised by the engine layer: a refused statement, a file that cannot be
// opened, a field that the open result lacks. Carries the kind of failure and
// its message; the window layer shows it, nothing in the engine layer catches it.
// An engine raises what it meets with its own words only (fromEngine()): the
// kind says what happened, and the data layer puts the user's sentence for that
// kind before those words (UserMessages::of()), so that the engines write no
// advice. Every other error's message is what the user reads.
class EngineError : public std::runtime_error {
public:
    enum class Kind {
        Other,           // the message says it all
        NotAFile,        // the database's name is a folder, a pipe, a device or a socket
        LinkLoop,        // the symbolic links on the way to the file lead round in a circle
        NotReadable,     // this user may not read the file, or search a folder on the way to it
        DiskFull,        // the disk (or the largest size the file may grow to) has no room for the change
        Replaced,        // another file was put in the open file's place
        TimedOut,        // a reading statement ran past its time limit and was ended
        Stopped,         // the user stopped the statement while it ran
        Unstorable,      // a text that the engine cannot hold (a NUL, bytes that are no UTF-8); nothing was sent
        TooLarge,        // a result would have taken more memory than one result may
        OutOfMemory,     // the memory ran out while a result was read
        Rejected,        // the engine did not understand the statement (its syntax, a name it does not know)
        Locked,          // another connection held the database or the records locked for longer than the wait
        NotADatabase,    // the file holds something other than a database (a text saved under its name)
        MissingTables,   // the database file lacks one of the program's tables
        Gone,            // the open database file was removed, or moved away, and nothing stands in its place
        ReadOnly,        // this user may only read the database file, not change it
        ReadOnlyFolder,  // the database file's folder is closed to this user, and the file's journal goes there
        Damaged,         // the database does not read back as it was written (a damaged page or index)
        DiskFailed,      // the disk failed to read or write the file
        CannotOpen,      // the engine could not open the database file
        Constraint,      // the change breaks a rule of the table (a unique value, one that may not be empty)
        BadValue,        // the statement cannot be worked out with its values (a number out of range, ...)
        NoPermission,    // the database does not let this user do what the statement does
        ChangeRefused,   // a statement run to read only would change something, so it was refused
        Conflict,        // another connection changed the same records at the same moment
        ServerStopped,   // the server stopped the statement itself (shutting down, restarting, an administrator)
        ServerShort,     // the server ran short of room: disk, memory or connections
        ServerRefused,   // the server refused the statement for a reason the program has no kind for
        ConnectionLost,  // the connection to the server broke
        SignInRefused,   // the server did not let the user sign in to the database
        OldFormat,       // the file is a database of the older format (Jet), which the program does not open
        Unreachable,     // the server could not be reached (not running, or not from this machine)
        Unencrypted,     // the server offers no encrypted connection, so it cannot prove that it is the server
        Untrusted,       // the server's certificate is not signed by the office's root certificate, or not for its name
        SettingsRefused, // the server refused the program's own settings for its connection
        NotForProgram,   // the server's database was not made for this program: it lacks one of its parts
        UnsafeDatabase,  // someone other than the owner of the program's tables may make things where statements look
        WrongEncoding,   // the server's database does not hold its text as UTF-8
        KeyTaken,        // an insert gave a record the key (Id) of one that the table holds already
        LinkHasNul,      // the link's connection string holds a NUL character, which would cut it short
        LinkInvalid,     // the link holds no valid connection string
        LinkRefused,     // the link sets what a link may not; names the keyword
        LinkUnproven,    // the link names a server over the network (named) without sslmode=verify-full; the
                         // second name is "channel_binding" where the link asks for channel binding alone
        LinkOutOfMemory, // the memory ran out while the link was read
        LinkNotATable,   // the link file holds the link table's name as something else; names what ("view")
        LinkUnreadable,  // the link's connection string is longer than a link may hold, or the file is damaged
        LinkRows,        // the link table holds no connection string or several; names which ("none", "several")
        LinkEmpty,       // the link's connection string is empty
    };

    explicit EngineError(const QString& message);
    EngineError(Kind kind, const QString& message);

    // What an engine met, with its own words only (details) and, where the
    // user's sentence names them, the names it concerns (the role a server
    // refused and its database, ...: what each kind names is said where
    // UserMessages::of() words it); the first is the subject.
    static EngineError fromEngine(Kind kind, const QString& details, const QStringList& names = {});

    // A statement ended at its time limit of limit, which it names in
    // milliseconds; details holds the engine's own words.
    static EngineError timedOut(std::chrono::milliseconds limit, const QString& details);
    // A statement the user stopped; details holds the engine's own words.
    static EngineError stopped(const QString& details);

    // The message as the user sees it: the engine's own words only for an
    // error that is still to be worded (fromEngine()).
    QString message() const;
    // The kind of failure; raises nothing.
    Kind kind() const { return kind_; }
    // Whether the message holds the engine's words only, for the data layer
    // to put the user's sentence before them.
    bool toBeWorded() const { return toBeWorded_; }
    // The names the user's sentence names, the first of them; empty for none.
    const QStringList& names() const { return names_; }
    QString subject() const { return names_.value(0); }

private:
    Kind kind_ = Kind::Other;
    bool toBeWorded_ = false;
    QStringList names_;
};
