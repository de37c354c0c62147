// What the user reads for each kind of failure that an engine met: the one
// table of sentences, each with what to do next, the engine's words after it
// as details; a file's sentences name the file, a server's speak of the server.

#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

using Kind = EngineError::Kind;

struct Case {
    // Used both as the printed parameter and as the test's suffix, so each name must be unique and
    // made only of letters, digits and underscores, or Google Test refuses the instantiation.
    const char* name;
    Kind kind;
    // Passed as the last argument of UserMessages::of. When first is null it also picks the
    // default names: the role clerk and database office for a server, or the file's own path
    // otherwise.
    bool server;
    // The sentence, with <db> for the database file's path, <dir> for its
    // folder and <user> for the user the program runs as; "Details: words"
    // follows it where withDetails is set.
    const char* sentence;
    // When false, expected() returns the sentence alone, with no "Details:" paragraph after it.
    // The rows for read-only files, link files, Other and a few server checks use this.
    bool withDetails = true;
    // The names the error carries; for a server the role and its database
    // unless given, for a file the file.
    const char* first = nullptr;
    // Read only when first is set. Every row that sets first also sets second, possibly to "", so
    // the names list then holds exactly two entries. For example, the UnsafeDatabase row holds the
    // finding and then the owner's role.
    const char* second = nullptr;
};

// Found by argument-dependent lookup in this namespace, so a failing case is printed as its name
// instead of as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Each test gets its own temporary folder holding an empty database file. The sentences that name
// a file then name a path that exists, and the placeholders in a row resolve against that folder.
class UserMessagesOf : public testing::TestWithParam<Case> {
protected:
    // An ASSERT that fails here ends the test before its body runs, so no case is checked against
    // a folder or file that is not there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Opening for writing creates the empty file, and it is closed when this QFile goes out of
        // scope. The file must exist: for Replaced, a file that is missing gets the different
        // sentence from UserMessages::gone, as the test AFileReplacedByNothingIsSaidToBeGone
        // checks.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // The same name inside this test's folder on every call, so the path given to the error, the
    // path given to UserMessages::of and the <db> in the expected sentence agree.
    QString path() const { return dir.filePath(QStringLiteral("Kampelorivandra.mdb")); }

    // Turns a row's sentence into the exact text UserMessages::of must return, by filling in the
    // placeholders and then adding the details paragraph.
    QString expected(const Case& c) const
    {
        // Takes the account of the effective user, the one whose rights the file checks meet, to
        // fill in <user>.
        const passwd* account = getpwuid(geteuid());
        // The placeholders never contain one another, so the order of the replacements does not
        // matter. <dir> is the folder as QTemporaryDir gives it, while <real> is the same folder
        // with every symbolic link resolved. If /tmp is a link to /private/tmp, <dir> reads /tmp/…
        // and <real> reads /private/tmp/….
        QString sentence = QString::fromUtf8(c.sentence);
        sentence.replace(QStringLiteral("<db>"), path())
            .replace(QStringLiteral("<dir>"), dir.path())
            .replace(QStringLiteral("<real>"), QFileInfo(dir.path()).canonicalFilePath())
            .replace(QStringLiteral("<user>"), QString::fromLocal8Bit(account->pw_name));
        // The details paragraph is two newlines, then "Details: " and the very words the test gave
        // the engine at fromEngine. The DiskFull row thus expects its sentence followed by
        // "\n\nDetails: the engine's words".
        return c.withDetails ? sentence + QStringLiteral("\n\nDetails: the engine's words") : sentence;
    }

    // Removed with everything in it when the fixture is destroyed, so no case sees a file left
    // behind by another.
    QTemporaryDir dir;
};

// One instance per row of the table below. Each builds an error of the row's kind, with the
// engine's words and the names, and compares the whole worded message.
TEST_P(UserMessagesOf, AnEnginesErrorOfTheKind)
{
    const Case& c = GetParam();
    // Three cases. A row with first set passes its two names, so TimedOut passes {"1500", ""}. A
    // server row without them passes {"clerk", "office"}, which the sentences show as "the user
    // clerk" and "the database office". A file row passes just the database file's path.
    const QStringList names = c.first != nullptr ? QStringList{QString::fromUtf8(c.first), QString::fromUtf8(c.second)}
        : c.server                               ? QStringList{QStringLiteral("clerk"), QStringLiteral("office")}
                                                 : QStringList{path()};
    const EngineError error = EngineError::fromEngine(c.kind, QStringLiteral("the engine's words"), names);
    // Server rows also pass path(): the sentences about a link file name the file given here as
    // <db>.
    EXPECT_EQ(UserMessages::of(error, path(), c.server), expected(c));
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, UserMessagesOf,
    testing::Values(
        Case{"DiskFull", Kind::DiskFull, false,
             "The disk that holds the database \"<db>\" is full, so the change was not written and the database is "
             "as it was. Make room on that disk (remove or move files that are not needed), then do it again: what "
             "you typed is still there."},
        Case{"ServerDiskFull", Kind::DiskFull, true,
             "The database server ran short of room (disk, memory or connections). Try again later, and tell the "
             "administrator if it keeps happening."},
        Case{"ServerOutOfMemory", Kind::OutOfMemory, true,
             "The database server ran short of room (disk, memory or connections). Try again later, and tell the "
             "administrator if it keeps happening."},
        Case{"ServerShort", Kind::ServerShort, true,
             "The database server ran short of room (disk, memory or connections). Try again later, and tell the "
             "administrator if it keeps happening."},
        Case{"OutOfMemory", Kind::OutOfMemory, false,
             "The program ran short of memory, so what you asked was not done; nothing in the database was changed "
             "by it. Close windows and programs that you do not need, then try again."},
        Case{"Replaced", Kind::Replaced, false,
             "The database file \"<db>\" was replaced by another file while the program worked on it, so nothing "
             "was written. Do it again: the program then opens the file that is there now."},
        Case{"Rejected", Kind::Rejected, false,
             "The database did not understand the statement, so it did not run and nothing changed. Correct the "
             "statement and run it again."},
        Case{"ServerRejected", Kind::Rejected, true,
             "The database server did not understand the statement. Correct it and run it again."},
        Case{"Locked", Kind::Locked, false,
             "Another copy of the program held a lock on these records for more than 5 seconds, so what you asked "
             "was not done and the database is as it was; what you typed is still there. Try again in a moment."},
        Case{"ServerLocked", Kind::Locked, true,
             "Another copy of the program held a lock on these records for more than 5 seconds, so what you asked "
             "was not done and the database is as it was; what you typed is still there. Try again in a moment."},
        Case{"ReadOnly", Kind::ReadOnly, false,
             "This user (<user>) may only read the database \"<db>\", not change it: the file is not writable for "
             "this user. Nothing was written.\rThe administrator lets the program's users write it: the folder "
             "\"<dir>\" belongs to the group kampelorivandra with mode 2775 (sudo chgrp kampelorivandra \"<dir>\" "
             "and sudo chmod 2775 \"<dir>\"), the file belongs to that group with mode 664 (sudo chgrp "
             "kampelorivandra \"<db>\" and sudo chmod 664 \"<db>\"), and every user of the program is in the group "
             "(sudo adduser <user> kampelorivandra, after which the user logs in again).",
             false},
        Case{"ReadOnlyFolder", Kind::ReadOnlyFolder, false,
             "This user (<user>) may only read the database \"<db>\", not change it: the folder \"<dir>\" is not "
             "writable for this user, and the database writes its journal there while it changes. Nothing was "
             "written.\rThe administrator lets the program's users write it: the folder \"<dir>\" belongs to the "
             "group kampelorivandra with mode 2775 (sudo chgrp kampelorivandra \"<dir>\" and sudo chmod 2775 "
             "\"<dir>\"), the file belongs to that group with mode 664 (sudo chgrp kampelorivandra \"<db>\" and "
             "sudo chmod 664 \"<db>\"), and every user of the program is in the group (sudo adduser <user> "
             "kampelorivandra, after which the user logs in again).",
             false},
        Case{"BadValue", Kind::BadValue, false,
             "The database could not work the statement out with these values. Correct them and run it again."},
        Case{"ServerBadValue", Kind::BadValue, true,
             "The database server could not work the statement out with these values. Correct them and run it "
             "again."},
        Case{"Constraint", Kind::Constraint, false,
             "The database refused the change, as it breaks a rule of the table. Correct the values and try again."},
        Case{"ServerConstraint", Kind::Constraint, true,
             "The database server refused the change, as it breaks a rule of the table. Correct the values and try "
             "again."},
        Case{"KeyTaken", Kind::KeyTaken, false,
             "Another record has this Id already, so nothing was written and the database is as it was. Show all "
             "records and look at that one before you try again."},
        Case{"ServerKeyTaken", Kind::KeyTaken, true,
             "Another record has this Id already, so nothing was written and the database is as it was. Show all "
             "records and look at that one before you try again."},
        Case{"Conflict", Kind::Conflict, true,
             "Another copy of the program changed the same records at the same moment, so the statement was "
             "stopped. Try again."},
        Case{"NoPermission", Kind::NoPermission, false,
             "The database file \"<db>\" does not let this user do this, so it was not done. The administrator lets "
             "the program's users read and write the file and its folder (see the README)."},
        Case{"ServerNoPermission", Kind::NoPermission, true,
             "The database server does not let the user clerk do this. The administrator must give the user's role "
             "the rights that the program needs."},
        Case{"ServerStopped", Kind::ServerStopped, true,
             "The database server stopped the statement (it may be stopping or restarting). Try again in a moment."},
        Case{"ConnectionLost", Kind::ConnectionLost, true,
             "The connection to the database server was lost. The next action connects again; if that fails too, "
             "ask the administrator whether the server runs."},
        Case{"SignInRefused", Kind::SignInRefused, true,
             "The database server that the link file \"<db>\" names did not let the user clerk sign in to the "
             "database office. The administrator must give this user a role that may sign in from this machine, "
             "and the link must name the right server; a password belongs in the user's own ~/.pgpass (mode 600). "
             "A server that was starting or stopping lets the user in at a later action."},
        Case{"Unreachable", Kind::Unreachable, true,
             "The database server that the link file \"<db>\" names could not be reached. Check that it runs and "
             "that this machine may reach it, or ask the administrator; the next action tries again."},
        Case{"Unencrypted", Kind::Unencrypted, true,
             "The database server that the link file \"<db>\" names did not prove that it is that server: it offers "
             "no encrypted connection, so nothing was sent to it. The administrator must give the server a "
             "certificate for the name in the link, signed by the office's root certificate \"<real>/root.crt\" "
             "(see \"Setting up a server: the administrator's guide\" in the README); until then the program does "
             "not sign in there."},
        Case{"Untrusted", Kind::Untrusted, true,
             "The database server that the link file \"<db>\" names did not prove that it is that server: its "
             "certificate is not signed by the office's root certificate or is not made out to the name in the "
             "link, so nothing was sent to it. The administrator must give the server a certificate for the name "
             "in the link, signed by the office's root certificate \"<real>/root.crt\" (see \"Setting up a server: "
             "the administrator's guide\" in the README); until then the program does not sign in there."},
        Case{"SettingsRefused", Kind::SettingsRefused, true,
             "The database server that the link file \"<db>\" names refused the program's settings. Ask the "
             "administrator to check the server's and the database's settings."},
        Case{"NotForProgram", Kind::NotForProgram, true,
             "The database that the link file \"<db>\" names was not made for this program: it lacks the schema "
             "kampelo. Make it with kampelo-makedb.",
             false, "the schema kampelo", ""},
        Case{"UnsafeDatabase", Kind::UnsafeDatabase, true,
             "The database that the link file \"<db>\" names was not used, because the role mallory owns a "
             "function in the schema public, where only owner, the owner of the program's tables, and the "
             "server's own superuser may own or make anything: every user's statements look there for what they "
             "run. The administrator must remove what that role made there, or take back its right to make things "
             "there (REVOKE CREATE ON SCHEMA ... FROM ...).",
             false, "the role mallory owns a function in the schema public", "owner"},
        Case{"WrongEncoding", Kind::WrongEncoding, true,
             "The database that the link file \"<db>\" names does not hold its text as UTF-8 (it uses LATIN1). "
             "Make it anew as kampelo-makedb says.",
             false, "LATIN1", ""},
        Case{"Damaged", Kind::Damaged, false,
             "The database file \"<db>\" is damaged, so what you asked was not done. Ask the administrator to put "
             "the file back from its backup (or to copy its records into a new file with kampelo-makedb --copy)."},
        Case{"ServerDamaged", Kind::Damaged, true,
             "The database server found the database damaged, so what you asked was not done. Tell the "
             "administrator, with the details below."},
        Case{"DiskFailed", Kind::DiskFailed, false,
             "The disk that holds the database \"<db>\" failed to read or write it, so what you asked was not done. "
             "Try again; if it happens again, tell the administrator, who checks the disk."},
        Case{"CannotOpen", Kind::CannotOpen, false,
             "The database file \"<db>\" (or its journal beside it) could not be opened, so what you asked was not "
             "done. Check that the file is there and that the program's users may read and write it and its "
             "folder, then try again."},
        Case{"NotADatabase", Kind::NotADatabase, false,
             "\"<db>\" is no database: the file holds something else (a text, perhaps, that was saved under the "
             "database's name), so the program did not open it. Move that file elsewhere, then put the database "
             "file back under this name, or make one there with kampelo-makedb, which makes a new database "
             "(kampelo-makedb \"<db>\") or copies one in (kampelo-makedb --copy OLD-DATABASE \"<db>\"), and start "
             "the program again."},
        Case{"ChangeRefused", Kind::ChangeRefused, false,
             "Only statements that read can run here. This statement could change the database or its files, so "
             "nothing was run."},
        Case{"Stopped", Kind::Stopped, false,
             "The statement was stopped before it ended, as asked; it showed nothing and changed nothing. Change "
             "the statement and run it again, or close the window."},
        Case{"TimedOut", Kind::TimedOut, false,
             "The statement ran longer than 1.5 seconds, the limit for a filter's statements, and was stopped. "
             "Narrow the filter's conditions and run it again.",
             true, "1500", ""},
        Case{"TimedOutInWholeSeconds", Kind::TimedOut, true,
             "The statement ran longer than 30 seconds, the limit for a filter's statements, and was stopped. "
             "Narrow the filter's conditions and run it again.",
             true, "30000", ""},
        Case{"ServerRefused", Kind::ServerRefused, true,
             "The database server refused the statement. Try again, and tell the administrator if it keeps "
             "happening."},
        Case{"LinkRefusesPassword", Kind::LinkRefused, true,
             "The link file \"<db>\" holds a password, which a link must never hold: nothing was sent. "
             "Remove it from the link; each user keeps theirs in their own password file (~/.pgpass, "
             "readable by that user only), or the server signs users in without a stored secret.",
             false, "password", ""},
        Case{"LinkRefusesSslpassword", Kind::LinkRefused, true,
             "The link file \"<db>\" holds a password, which a link must never hold: nothing was sent. "
             "Remove it from the link; each user keeps theirs in their own password file (~/.pgpass, "
             "readable by that user only).",
             false, "sslpassword", ""},
        Case{"LinkRefusesHostaddr", Kind::LinkRefused, true,
             "The link file \"<db>\" gives the server's address apart from its name (hostaddr), so that a "
             "password kept for one server would go to another. Remove hostaddr and name the server with "
             "host only.",
             false, "hostaddr", ""},
        Case{"LinkRefusesPassfile", Kind::LinkRefused, true,
             "The link file \"<db>\" names a password file (passfile). Remove it: each user's passwords stay "
             "in their own ~/.pgpass.",
             false, "passfile", ""},
        Case{"LinkRefusesOptions", Kind::LinkRefused, true,
             "The link file \"<db>\" sets server options (options), which are the program's to set. Remove "
             "them from the link.",
             false, "options", ""},
        Case{"LinkRefusesService", Kind::LinkRefused, true,
             "The link file \"<db>\" names a connection service instead of the server itself. Name the "
             "server with host, port, dbname and user.",
             false, "service", ""},
        Case{"LinkRefusesRequirepeer", Kind::LinkRefused, true,
             "The link file \"<db>\" names the user a server on a socket must run as (requirepeer), which is "
             "the program's to name: the server's own user postgres. Remove requirepeer from the link.",
             false, "requirepeer", ""},
        Case{"LinkRefusesSslrootcert", Kind::LinkRefused, true,
             "The link file \"<db>\" names a root certificate (sslrootcert). The program checks the server's "
             "certificate only against root.crt beside the link file, which only root or you may change. "
             "Remove sslrootcert from the link.",
             false, "sslrootcert", ""},
        Case{"LinkRefusesSslcert", Kind::LinkRefused, true,
             "The link file \"<db>\" names a client certificate (sslcert), which the link may not choose. "
             "Remove it from the link.",
             false, "sslcert", ""},
        Case{"LinkRefusesSslkey", Kind::LinkRefused, true,
             "The link file \"<db>\" names a client key (sslkey), which the link may not choose. Remove it "
             "from the link.",
             false, "sslkey", ""},
        Case{"LinkRefusesSslcrl", Kind::LinkRefused, true,
             "The link file \"<db>\" names a certificate revocation list (sslcrl), which the link may not "
             "choose. Remove it from the link.",
             false, "sslcrl", ""},
        Case{"LinkRefusesSslcrldir", Kind::LinkRefused, true,
             "The link file \"<db>\" names a folder of certificate revocation lists (sslcrldir), which the "
             "link may not choose. Remove it from the link.",
             false, "sslcrldir", ""},
        Case{"LinkWithNul", Kind::LinkHasNul, true,
             "The link file \"<db>\" holds a NUL character in its connection string, which would cut it "
             "short. Write the link anew with kampelo-makedb --link.",
             false, "", ""},
        Case{"LinkInvalid", Kind::LinkInvalid, true,
             "The link file \"<db>\" holds no valid connection string. Write the link anew with "
             "kampelo-makedb --link.",
             true, "", ""},
        Case{"LinkUnproven", Kind::LinkUnproven, true,
             "The link file \"<db>\" names the server db.example over the network, but does not ask the "
             "server to prove that it is that server, so nothing was sent. Add sslmode=verify-full to the "
             "link, and install the office's root certificate as <real>/root.crt (see \"Setting up a server: "
             "the administrator's guide\" in the README).",
             false, "db.example", ""},
        Case{"LinkWithChannelBindingAlone", Kind::LinkUnproven, true,
             "The link file \"<db>\" names the server db.example over the network, but holds "
             "channel_binding=require without sslmode=verify-full. Channel binding alone lets a pretended "
             "server at that name ask for proof of the password before it has proved itself, and that proof "
             "can give the password away, so nothing was sent. Add sslmode=verify-full to the link, and "
             "install the office's root certificate as <real>/root.crt (see \"Setting up a server: the "
             "administrator's guide\" in the README).",
             false, "db.example", "channel_binding"},
        Case{"LinkOutOfMemory", Kind::LinkOutOfMemory, true, "Out of memory while reading the link file \"<db>\".",
             false, "", ""},
        Case{"LinkTableAsAView", Kind::LinkNotATable, true,
             "The link file \"<db>\" holds Kampelorivandra_link as a view, not as a table. Write the link "
             "anew with kampelo-makedb --link.",
             false, "view", ""},
        Case{"LinkUnreadable", Kind::LinkUnreadable, true,
             "The link file \"<db>\" could not be read: its connection string is longer than the 4096 bytes "
             "a link may hold, or the file is damaged. Write the link anew with kampelo-makedb --link.",
             true, "", ""},
        Case{"LinkWithoutARow", Kind::LinkRows, true,
             "The link file \"<db>\" must hold exactly one connection string in its table "
             "Kampelorivandra_link, but holds none. Write the link anew with kampelo-makedb --link.",
             false, "none", ""},
        Case{"LinkWithSeveralRows", Kind::LinkRows, true,
             "The link file \"<db>\" must hold exactly one connection string in its table "
             "Kampelorivandra_link, but holds several. Write the link anew with kampelo-makedb --link.",
             false, "several", ""},
        Case{"LinkEmpty", Kind::LinkEmpty, true,
             "The link file \"<db>\" holds an empty connection string. Write the link anew with "
             "kampelo-makedb --link.",
             false, "", ""},
        Case{"Other", Kind::Other, false, "the engine's words", false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Outside the fixture: the folder stays empty, so the path names a file that is not there.
TEST(UserMessages, AFileReplacedByNothingIsSaidToBeGone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Kampelorivandra.mdb"));
    // Built without names, so only the path given to UserMessages::of can name the file.
    const EngineError error = EngineError::fromEngine(Kind::Replaced, QStringLiteral("the engine's words"));
    // The expected text is built with UserMessages::gone itself. The test therefore pins only that
    // a Replaced error on a missing file takes gone's sentence plus the usual details paragraph,
    // not the wording of gone.
    EXPECT_EQ(UserMessages::of(error, path),
              UserMessages::gone(path) + QStringLiteral("\n\nDetails: the engine's words"));
}

// What the file engine met as it opened the file, worded for the start.
TEST(UserMessagesOpening, AFileThatIsNotThereSaysHowToMakeOne)
{
    // A fresh, empty folder: at the first call the database file does not exist yet.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Kampelorivandra.mdb"));
    // CannotOpen, with an engine text and no names, so the wording can only come from the path and
    // from whether a file is there.
    const EngineError error = EngineError::fromEngine(Kind::CannotOpen, QStringLiteral("unable to open database file"));
    // With no file at the path, the engine's words get a closing period and a "\r" paragraph that
    // shows both commands for making one, each with the path quoted.
    EXPECT_EQ(UserMessages::opening(error, path),
              QStringLiteral("Could not open the database file \"%1\": unable to open database file.\rThere is no "
                             "database file there. kampelo-makedb makes one, with demo records (kampelo-makedb --demo "
                             "\"%1\") or empty (kampelo-makedb \"%1\").")
                  .arg(path));
    // Creating the file changes the answer from the same error and path. Now there is no advice
    // and no closing period, only "Could not open the database file" with the path and the
    // engine's words.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(UserMessages::opening(error, path),
              QStringLiteral("Could not open the database file \"%1\": unable to open database file").arg(path));
}

// Nothing here touches the disk: the paths are relative and are only compared as text.
TEST(UserMessagesOpening, AFileOfTheOlderFormatIsNamedWhereItLiesWithTheCommandThatCopiesIt)
{
    const QString link = QStringLiteral("office/Kampelorivandra.mdb");
    // The name carried by the error is the old file's own path, which differs from the path handed
    // to opening(). The engine's words are empty and do not appear in the expected text.
    const EngineError error = EngineError::fromEngine(Kind::OldFormat, {}, {QStringLiteral("archive/Records.mdb")});
    // The old file's name and folder come from the error. The copy's name adds "-copy" before the
    // suffix in the same folder: archive/Records.mdb gives archive/Records-copy.mdb. The last
    // sentence gives only the bare file name.
    EXPECT_EQ(UserMessages::opening(error, link),
              QStringLiteral("The database file \"archive/Records.mdb\" is of the older format (a Jet database), "
                             "which this program does not open. Copy its records into a new database file with\r"
                             "    kampelo-makedb --copy \"archive/Records.mdb\" \"archive/Records-copy.mdb\"\r"
                             "then keep the old file elsewhere and give the new one the name Records.mdb."));
}

// Checked with Locked alone: for that kind, opening() returns exactly what of() returns for the
// same error and path.
TEST(UserMessagesOpening, AnyOtherKindIsWordedAsForAStatement)
{
    const EngineError error = EngineError::fromEngine(Kind::Locked, QStringLiteral("database is locked"));
    EXPECT_EQ(UserMessages::opening(error, QStringLiteral("Kampelorivandra.mdb")),
              UserMessages::of(error, QStringLiteral("Kampelorivandra.mdb")));
}

TEST(UserMessages, AnErrorAlreadyWordedIsShownAsItIs)
{
    // A query's error carries the user's sentence already: it is not worded twice.
    const EngineError worded(Kind::Locked, QStringLiteral("Another copy held a lock. Try again."));
    // Built with the constructor rather than fromEngine. of() must return message() unchanged,
    // with no details paragraph and no lookup by kind.
    EXPECT_EQ(UserMessages::of(worded, QStringLiteral("Kampelorivandra.mdb")), worded.message());
}

// The folder stays empty: neither the link nor real.mdb exists. The name in the message can
// therefore come only from the error's names, not from resolving the path on disk.
TEST(UserMessages, AReadOnlyFileIsNamedByTheEngineWithItsLinksFollowed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("Kampelorivandra.mdb"));
    const QString real = dir.filePath(QStringLiteral("real.mdb"));
    // The engine's words are left out of the checks: only the quoted name and the absence of the
    // link path are tested.
    const EngineError error = EngineError::fromEngine(Kind::ReadOnly, QStringLiteral("words"), {real});
    const QString message = UserMessages::of(error, link);
    // On failure, the whole message is streamed into the report so that its wording can be read.
    EXPECT_TRUE(message.contains(QStringLiteral("may only read the database \"%1\"").arg(real)))
        << message.toStdString();
    // Both paths lie in the same folder, so searching for the whole link path cannot match by
    // accident on the folder they share.
    EXPECT_FALSE(message.contains(link)) << message.toStdString();
}

} // namespace
