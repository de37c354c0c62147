// The engines' result codes mapped to the kinds of failure the program words
// for the user: every code the engines meet in practice has a kind of its own,
// none falls to the catch-all.

#include "data/engine/EngineError.h"
#include "data/postgres/PostgresMessage.h"
#include "data/sqlite/SqliteEngine.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ostream>

namespace {

using Kind = EngineError::Kind;
using Stage = SqliteEngine::Stage;

// One row of the SQLite table: the code's spelling for names and messages, its value, the stage
// the engine met it at, and the kind expected. The stage is part of the key because one code can
// map differently: SQLITE_ERROR is Rejected at Prepare but BadValue at Step.
struct SqliteCode {
    const char* name;
    int code;
    Stage stage;
    Kind kind;
};

// gtest finds this PrintTo through argument-dependent lookup in this namespace, so a failing case
// is shown by its code's name instead of as raw struct bytes.
void PrintTo(const SqliteCode& c, std::ostream* out)
{
    *out << c.name;
}

class SqliteCodes : public testing::TestWithParam<SqliteCode> { };

TEST_P(SqliteCodes, MapToTheirKind)
{
    const SqliteCode& c = GetParam();
    // Streaming the name as well labels the failure in the log, since two cases can share a code
    // and differ only in stage.
    EXPECT_EQ(SqliteEngine::kindOf(c.code, c.stage), c.kind) << c.name;
}

// The first argument is used twice: stringized with #code for the name and as itself for the
// value, so the two cannot drift apart. For example, CODE(SQLITE_BUSY, Prepare, Locked) expands to
// SqliteCode{"SQLITE_BUSY", SQLITE_BUSY, Stage::Prepare, Kind::Locked}.
#define CODE(code, stage, kind)                                                                                        \
    SqliteCode                                                                                                         \
    {                                                                                                                  \
#code, code, Stage::stage, Kind::kind                                                                          \
    }

// Extended codes are listed next to their primary code. Several map elsewhere than their primary:
// SQLITE_READONLY_DIRECTORY is ReadOnlyFolder, SQLITE_CONSTRAINT_PRIMARYKEY is KeyTaken,
// SQLITE_CANTOPEN_ISDIR is NotAFile, SQLITE_IOERR_NOMEM is OutOfMemory and SQLITE_IOERR_CORRUPTFS
// is Damaged. A mapping that looked only at the low byte would fail these rows. SQLITE_OK is the
// one row that expects Other.
INSTANTIATE_TEST_SUITE_P(
    ErrorKinds, SqliteCodes,
    testing::Values(
        CODE(SQLITE_OK, Step, Other), CODE(SQLITE_ERROR, Prepare, Rejected), CODE(SQLITE_ERROR, Step, BadValue),
        CODE(SQLITE_BUSY, Step, Locked), CODE(SQLITE_BUSY, Prepare, Locked), CODE(SQLITE_BUSY_RECOVERY, Step, Locked),
        CODE(SQLITE_BUSY_SNAPSHOT, Step, Locked), CODE(SQLITE_BUSY_TIMEOUT, Step, Locked),
        CODE(SQLITE_LOCKED, Step, Locked), CODE(SQLITE_LOCKED_SHAREDCACHE, Step, Locked),
        CODE(SQLITE_LOCKED_VTAB, Step, Locked), CODE(SQLITE_PROTOCOL, Step, Locked),
        CODE(SQLITE_READONLY, Step, ReadOnly), CODE(SQLITE_READONLY_RECOVERY, Step, ReadOnly),
        CODE(SQLITE_READONLY_CANTLOCK, Step, ReadOnly), CODE(SQLITE_READONLY_ROLLBACK, Step, ReadOnly),
        CODE(SQLITE_READONLY_CANTINIT, Step, ReadOnly), CODE(SQLITE_READONLY_DIRECTORY, Step, ReadOnlyFolder),
        CODE(SQLITE_READONLY_DBMOVED, Step, Replaced), CODE(SQLITE_FULL, Step, DiskFull),
        CODE(SQLITE_NOTADB, Prepare, NotADatabase), CODE(SQLITE_NOTADB, Step, NotADatabase),
        CODE(SQLITE_CORRUPT, Step, Damaged), CODE(SQLITE_CORRUPT_INDEX, Step, Damaged),
        CODE(SQLITE_CORRUPT_SEQUENCE, Step, Damaged), CODE(SQLITE_CORRUPT_VTAB, Step, Damaged),
        CODE(SQLITE_IOERR_CORRUPTFS, Step, Damaged), CODE(SQLITE_CANTOPEN, Step, CannotOpen),
        CODE(SQLITE_CANTOPEN_NOTEMPDIR, Step, CannotOpen), CODE(SQLITE_CANTOPEN_FULLPATH, Step, CannotOpen),
        CODE(SQLITE_CANTOPEN_ISDIR, Step, NotAFile), CODE(SQLITE_INTERRUPT, Step, Stopped),
        CODE(SQLITE_ABORT, Step, Stopped), CODE(SQLITE_ABORT_ROLLBACK, Step, Stopped),
        CODE(SQLITE_NOMEM, Prepare, OutOfMemory), CODE(SQLITE_NOMEM, Step, OutOfMemory),
        CODE(SQLITE_IOERR_NOMEM, Step, OutOfMemory), CODE(SQLITE_CONSTRAINT, Step, Constraint),
        CODE(SQLITE_CONSTRAINT_UNIQUE, Step, Constraint), CODE(SQLITE_CONSTRAINT_PRIMARYKEY, Step, KeyTaken),
        CODE(SQLITE_CONSTRAINT_NOTNULL, Step, Constraint), CODE(SQLITE_CONSTRAINT_CHECK, Step, Constraint),
        CODE(SQLITE_CONSTRAINT_FOREIGNKEY, Step, Constraint), CODE(SQLITE_CONSTRAINT_TRIGGER, Step, Constraint),
        CODE(SQLITE_CONSTRAINT_ROWID, Step, Constraint), CODE(SQLITE_CONSTRAINT_DATATYPE, Step, Constraint),
        CODE(SQLITE_IOERR, Step, DiskFailed), CODE(SQLITE_IOERR_READ, Step, DiskFailed),
        CODE(SQLITE_IOERR_SHORT_READ, Step, DiskFailed), CODE(SQLITE_IOERR_WRITE, Step, DiskFailed),
        CODE(SQLITE_IOERR_FSYNC, Step, DiskFailed), CODE(SQLITE_IOERR_TRUNCATE, Step, DiskFailed),
        CODE(SQLITE_IOERR_LOCK, Step, DiskFailed), CODE(SQLITE_NOLFS, Step, DiskFailed),
        CODE(SQLITE_PERM, Step, NoPermission), CODE(SQLITE_AUTH, Prepare, ChangeRefused),
        CODE(SQLITE_TOOBIG, Step, BadValue), CODE(SQLITE_MISMATCH, Step, BadValue), CODE(SQLITE_RANGE, Step, BadValue)),
    [](const testing::TestParamInfo<SqliteCode>& info) {
        // gtest needs a distinct name per case, and SQLITE_ERROR, SQLITE_BUSY, SQLITE_NOTADB and
        // SQLITE_NOMEM each appear at both stages. The suffix keeps them apart, for example
        // SQLITE_NOMEM_prepare and SQLITE_NOMEM_step.
        return std::string(info.param.name) + (info.param.stage == Stage::Prepare ? "_prepare" : "_step");
    });

#undef CODE

// One server case: the five-character state text as the server reports it, and the kind it must
// map to.
struct ServerState {
    const char* state; // null: the server gave none
    Kind kind;
};

// A null state is printed as "none" because streaming a null char pointer is undefined behaviour.
void PrintTo(const ServerState& s, std::ostream* out)
{
    *out << (s.state != nullptr ? s.state : "none");
}

class ServerStates : public testing::TestWithParam<ServerState> { };

TEST_P(ServerStates, MapToTheirKind)
{
    const ServerState& s = GetParam();
    // kindOfState is given null, empty and too-short text as well as real states, so it must check
    // its input before reading five characters.
    EXPECT_EQ(kindOfState(s.state), s.kind) << (s.state != nullptr ? s.state : "none");
}

// The last group pins the fallback: unknown states, the one-character "5", the empty string and
// null all yield ServerRefused.
INSTANTIATE_TEST_SUITE_P(
    ErrorKinds, ServerStates,
    testing::Values(
        // cancelled (by a stop or the time limit, which the engine tells apart), the server shutting down
        ServerState{"57014", Kind::ServerStopped}, ServerState{"57P01", Kind::ServerStopped},
        ServerState{"57P02", Kind::ServerStopped}, ServerState{"57P03", Kind::ServerStopped},
        ServerState{"57000", Kind::ServerStopped},
        // the connection
        ServerState{"08000", Kind::ConnectionLost}, ServerState{"08003", Kind::ConnectionLost},
        ServerState{"08006", Kind::ConnectionLost}, ServerState{"08001", Kind::ConnectionLost},
        ServerState{"08P01", Kind::ConnectionLost},
        // the table's rules
        ServerState{"23000", Kind::Constraint}, ServerState{"23502", Kind::Constraint},
        ServerState{"23503", Kind::Constraint}, ServerState{"23505", Kind::KeyTaken},
        ServerState{"23514", Kind::Constraint}, ServerState{"40002", Kind::Constraint},
        // who may do what
        ServerState{"28000", Kind::SignInRefused}, ServerState{"28P01", Kind::SignInRefused},
        ServerState{"3D000", Kind::SignInRefused}, ServerState{"42501", Kind::NoPermission},
        // the server's room
        ServerState{"53000", Kind::ServerShort}, ServerState{"53100", Kind::DiskFull},
        ServerState{"53200", Kind::OutOfMemory}, ServerState{"53300", Kind::ServerShort},
        ServerState{"53400", Kind::ServerShort},
        // others at work on the same records
        ServerState{"40001", Kind::Conflict}, ServerState{"40P01", Kind::Conflict}, ServerState{"55P03", Kind::Locked},
        // what the statement may do and says
        ServerState{"25006", Kind::ChangeRefused}, ServerState{"42601", Kind::Rejected},
        ServerState{"42P01", Kind::Rejected}, ServerState{"42703", Kind::Rejected},
        ServerState{"42883", Kind::Rejected}, ServerState{"22003", Kind::BadValue},
        ServerState{"22012", Kind::BadValue}, ServerState{"22P02", Kind::BadValue},
        // a damaged database
        ServerState{"XX001", Kind::Damaged}, ServerState{"XX002", Kind::Damaged},
        // what the program has no kind for, and no state at all
        ServerState{"XX000", Kind::ServerRefused}, ServerState{"55000", Kind::ServerRefused},
        ServerState{"0A000", Kind::ServerRefused}, ServerState{"5", Kind::ServerRefused},
        ServerState{"", Kind::ServerRefused}, ServerState{nullptr, Kind::ServerRefused}),
    [](const testing::TestParamInfo<ServerState>& info) {
        const char* state = info.param.state;
        // Test names may not be empty, so null becomes "none" and the empty state becomes "empty".
        // Every other state is used as it stands, since the states here hold only letters and
        // digits, for example 57P01.
        return std::string(state == nullptr ? "none" : *state == '\0' ? "empty" : state);
    });

} // namespace
