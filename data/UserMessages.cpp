/*
 * Turns engine errors and file problems into the sentences users read, each saying what went
 * wrong, what state the database is left in, and what to do next. of() switches on the error's
 * kind and on whether the database is on a server. Most of its sentences go through withDetails,
 * so the engine's own message follows them. opening() words CannotOpen and OldFormat its own way
 * and passes every other kind to of(). An error not marked toBeWorded, or a kind with no sentence
 * here, comes back as the engine's message unchanged. The remaining functions each build one
 * sentence, and of() reuses several of them.
 */
#include "data/UserMessages.h"

#include "data/Connection.h"
#include "data/ServerLink.h"

#include "data/engine/Engine.h"
#include "data/engine/UserName.h"
#include "data/postgres/PostgresConnectionString.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace {

QString withDetails(const QString& sentence, const QString& details)
{
    // An empty details string yields the sentence alone. Otherwise a blank line and the label
    // separate the two: "X" and "code 5" give "X", a blank line, then "Details: code 5".
    return details.isEmpty() ? sentence : sentence + QStringLiteral("\n\nDetails: ") + details;
}

// Where position (counted from 1) lies in text: "character C", or in text of
// several lines "line L, character C".
QString placeIn(const QString& text, qsizetype position)
{
    const QString before = text.left(position - 1);
    // lastIndexOf returns -1 when there is no newline, so lineStart is 0 on the first line.
    const qsizetype lineStart = before.lastIndexOf(u'\n') + 1;
    QString character = QStringLiteral("character %1").arg(position - lineStart);
    if (lineStart == 0 && !text.contains(u'\n'))
        return character;
    // The line number counts the newlines before the position, plus one.
    return QStringLiteral("line %1, %2").arg(before.count(u'\n') + 1).arg(character);
}

// Why a link may not set keyword, and what to do: the rest of the sentence
// after "The link file ... ".
QString linkRefusal(const QString& keyword)
{
    // Built once, on the first call. The lookup matches the keyword exactly and with case; any
    // keyword without an entry gets the general sentence at the return.
    static const QHash<QString, QString> why = {
        {QStringLiteral("password"),
         QStringLiteral("holds a password, which a link must never hold: nothing was sent. Remove it from the link; "
                        "each user keeps theirs in their own password file (~/.pgpass, readable by that user only), "
                        "or the server signs users in without a stored secret.")},
        {QStringLiteral("sslpassword"),
         QStringLiteral("holds a password, which a link must never hold: nothing was sent. Remove it from the link; "
                        "each user keeps theirs in their own password file (~/.pgpass, readable by that user only).")},
        {QStringLiteral("hostaddr"),
         QStringLiteral("gives the server's address apart from its name (hostaddr), so that a password kept for one "
                        "server would go to another. Remove hostaddr and name the server with host only.")},
        {QStringLiteral("passfile"),
         QStringLiteral("names a password file (passfile). Remove it: each user's passwords stay in their own "
                        "~/.pgpass.")},
        {QStringLiteral("options"),
         QStringLiteral("sets server options (options), which are the program's to set. Remove them from the link.")},
        {QStringLiteral("service"),
         QStringLiteral("names a connection service instead of the server itself. Name the server with host, port, "
                        "dbname and user.")},
        {QStringLiteral("requirepeer"),
         QStringLiteral("names the user a server on a socket must run as (requirepeer), which is the program's to "
                        "name: the server's own user postgres. Remove requirepeer from the link.")},
        {QStringLiteral("sslrootcert"),
         QStringLiteral("names a root certificate (sslrootcert). The program checks the server's certificate only "
                        "against root.crt beside the link file, which only root or you may change. Remove "
                        "sslrootcert from the link.")},
        {QStringLiteral("sslcert"),
         QStringLiteral("names a client certificate (sslcert), which the link may not choose. Remove it from the "
                        "link.")},
        {QStringLiteral("sslkey"),
         QStringLiteral("names a client key (sslkey), which the link may not choose. Remove it from the link.")},
        {QStringLiteral("sslcrl"),
         QStringLiteral("names a certificate revocation list (sslcrl), which the link may not choose. Remove it from "
                        "the link.")},
        {QStringLiteral("sslcrldir"),
         QStringLiteral("names a folder of certificate revocation lists (sslcrldir), which the link may not choose. "
                        "Remove it from the link.")},
    };
    // The fallback sentence is built on every call, even when the keyword has an entry.
    return why.value(keyword,
                     QStringLiteral("sets %1, which a link may not set. Remove it from the link.").arg(keyword));
}

// The sentence for a link file at path that must be written anew, what is
// wrong with it first.
QString linkAnew(const QString& path, const QString& what)
{
    // what follows the quoted path directly, so it must read as the rest of a sentence, for
    // instance "holds an empty connection string".
    return QStringLiteral("The link file \"%1\" %2. Write the link anew with kampelo-makedb --link.").arg(path, what);
}

} // namespace

QString UserMessages::notAFile(const QString& path, const QString& what)
{
    // what follows "is", so it must read as a noun phrase naming what was found in place of the
    // file.
    return QStringLiteral("\"%1\" is %2, not a database file, so the program did not open it. Put the database "
                          "file under this name (kampelo-makedb makes one), or a link file that names the database "
                          "server, and start the program again.")
        .arg(path, what);
}

QString UserMessages::linkLoop(const QString& path)
{
    // Both %1 markers, in the message and in the ln command, receive path from one arg() call.
    return QStringLiteral("\"%1\" is a symbolic link that leads round in a circle of links, never to a file, so the "
                          "program did not open the database. Make the link point at the database file (ln -sfn "
                          "FILE \"%1\"), or put the database file itself in its place, and start the program again.")
        .arg(path);
}

QString UserMessages::notReadable(const QString& path)
{
    // KAMPELO_GROUP must expand to a string literal for QStringLiteral to accept it.
    const QString group = QStringLiteral(KAMPELO_GROUP);
    // Every %1 is filled with path and every %2 with the group, so the commands name the same file
    // and group as the sentence.
    return QStringLiteral("You may not read \"%1\" (the file, or a folder on the way to it, is closed to you), so "
                          "the program did not open the database. The administrator lets the program's users read "
                          "it: a link file belongs to root with mode 644 (sudo chmod 644 \"%1\"); a database file "
                          "belongs to the group %2 with mode 664, in a folder of that group with mode 2775, and every "
                          "user of the program is in the group (sudo adduser USER %2).")
        .arg(path, group);
}

// server selects the wording for a database server instead of a local file. In the server
// sentences, path is the link file that names the server.
QString UserMessages::of(const EngineError& error, const QString& path, bool server)
{
    using Kind = EngineError::Kind;
    // Errors not marked to be worded are shown exactly as the engine gave them.
    if (!error.toBeWorded())
        return error.message();
    // The engine's message becomes the details line under most of the sentences below.
    const QString details = error.message();
    switch (error.kind()) {
    case Kind::DiskFull:
    case Kind::OutOfMemory:
    case Kind::ServerShort:
        // On a server, all three kinds share one sentence. Locally, only OutOfMemory is told
        // apart, and ServerShort falls into the full-disk sentence together with DiskFull.
        if (server) {
            return withDetails(QStringLiteral("The database server ran short of room (disk, memory or "
                                              "connections). Try again later, and tell the administrator if it "
                                              "keeps happening."),
                               details);
        }
        if (error.kind() == Kind::OutOfMemory)
            return withDetails(outOfMemory(), details);
        // The sentence tells the user that the input is kept, so trying again needs no retyping.
        return withDetails(QStringLiteral("The disk that holds the database \"%1\" is full, so the change was not "
                                          "written and the database is as it was. Make room on that disk (remove "
                                          "or move files that are not needed), then do it again: what you typed is "
                                          "still there.")
                               .arg(path),
                           details);
    case Kind::Replaced:
        // Nothing at path means the file was removed or moved, which gone() words. A file that is
        // present was swapped for another.
        if (!QFileInfo::exists(path))
            return withDetails(gone(path), details);
        return withDetails(QStringLiteral("The database file \"%1\" was replaced by another file while the program "
                                          "worked on it, so nothing was written. Do it again: the program then "
                                          "opens the file that is there now.")
                               .arg(path),
                           details);
    case Kind::Rejected:
        // The local wording adds that nothing ran and nothing changed; the server wording does not
        // claim this.
        if (server) {
            return withDetails(QStringLiteral("The database server did not understand the statement. Correct it "
                                              "and run it again."),
                               details);
        }
        return withDetails(QStringLiteral("The database did not understand the statement, so it did not run and "
                                          "nothing changed. Correct the statement and run it again."),
                           details);
    case Kind::Locked:
        // The lock wait is stated in whole seconds, derived from the connection's busy timeout in
        // milliseconds.
        return withDetails(QStringLiteral("Another copy of the program held a lock on these records for more than %1 "
                                          "seconds, so what you asked was not done and the database is as it was; "
                                          "what you typed is still there. Try again in a moment.")
                               .arg(Connection::busyTimeoutMs() / 1000),
                           details);
    case Kind::ReadOnly:
    case Kind::ReadOnlyFolder:
        // No details line is added. The error's subject, when set, names the file or folder that
        // was refused; otherwise the database path is used.
        return readOnly(error.subject().isEmpty() ? path : error.subject(), error.kind() == Kind::ReadOnlyFolder);
    case Kind::BadValue:
        // The same sentence serves both places. A server only adds the word " server" after
        // "database".
        return withDetails(QStringLiteral("The database%1 could not work the statement out with these values. "
                                          "Correct them and run it again.")
                               .arg(server ? QStringLiteral(" server") : QString()),
                           details);
    case Kind::Constraint:
        return withDetails(QStringLiteral("The database%1 refused the change, as it breaks a rule of the table. "
                                          "Correct the values and try again.")
                               .arg(server ? QStringLiteral(" server") : QString()),
                           details);
    case Kind::KeyTaken:
        return withDetails(QStringLiteral("Another record has this Id already, so nothing was written and the "
                                          "database is as it was. Show all records and look at that one before you "
                                          "try again."),
                           details);
    case Kind::Conflict:
        return withDetails(QStringLiteral("Another copy of the program changed the same records at the same moment, "
                                          "so the statement was stopped. Try again."),
                           details);
    case Kind::NoPermission:
        if (server) {
            // The role's user name comes from the error's subject.
            return withDetails(QStringLiteral("The database server does not let the user %1 do this. The "
                                              "administrator must give the user's role the rights that the "
                                              "program needs.")
                                   .arg(error.subject()),
                               details);
        }
        // Locally, the refusal is put on the file and its folder, and path names the file.
        return withDetails(QStringLiteral("The database file \"%1\" does not let this user do this, so it was not "
                                          "done. The administrator lets the program's users read and write the "
                                          "file and its folder (see the README).")
                               .arg(path),
                           details);
    case Kind::ServerStopped:
        return withDetails(QStringLiteral("The database server stopped the statement (it may be stopping or "
                                          "restarting). Try again in a moment."),
                           details);
    case Kind::ConnectionLost:
        return withDetails(QStringLiteral("The connection to the database server was lost. The next action connects "
                                          "again; if that fails too, ask the administrator whether the server runs."),
                           details);
    case Kind::OldFormat:
        // opening() handles OldFormat itself rather than passing it back here, so the two
        // functions do not call each other in a loop for this kind.
        return opening(error, path);
    case Kind::SignInRefused:
        // names() supplies the user and then the database. value() gives an empty string for a
        // missing entry, so the sentence still forms.
        return withDetails(
            QStringLiteral("The database server that the link file \"%1\" names did not let the user %2 "
                           "sign in to the database %3. The administrator must give this user a role "
                           "that may sign in from this machine, and the link must name the right "
                           "server; a password belongs in the user's own ~/.pgpass (mode 600). A server that was "
                           "starting or stopping lets the user in at a later action.")
                .arg(path, error.names().value(0), error.names().value(1)),
            details);
    case Kind::Unreachable:
        return withDetails(QStringLiteral("The database server that the link file \"%1\" names could not be "
                                          "reached. Check that it runs and that this machine may reach it, or ask "
                                          "the administrator; the next action tries again.")
                               .arg(path),
                           details);
    case Kind::Unencrypted:
    case Kind::Untrusted:
        // Both kinds share one sentence, and only the reason in %2 differs. The root certificate's
        // path is derived from the link file's path.
        return withDetails(
            QStringLiteral("The database server that the link file \"%1\" names did not prove that it is that "
                           "server: %2, so nothing was sent to it. The administrator must give the server a "
                           "certificate for the name in the link, signed by the office's root certificate \"%3\" "
                           "(see \"%4\" in the README); until then the program does not sign in there.")
                .arg(path,
                     error.kind() == Kind::Unencrypted
                         ? QStringLiteral("it offers no encrypted connection")
                         : QStringLiteral("its certificate is not signed by the office's root certificate or "
                                          "is not made out to the name in the link"),
                     PostgresConnectionString::rootCertificateFor(path),
                     QLatin1String(PostgresConnectionString::kGuide)),
            details);
    case Kind::SettingsRefused:
        return withDetails(QStringLiteral("The database server that the link file \"%1\" names refused the "
                                          "program's settings. Ask the administrator to check the server's and the "
                                          "database's settings.")
                               .arg(path),
                           details);
    case Kind::NotForProgram:
        // NotForProgram, UnsafeDatabase and WrongEncoding add no details line; their subject or
        // names carry what the user needs.
        return QStringLiteral("The database that the link file \"%1\" names was not made for this program: it "
                              "lacks %2. Make it with kampelo-makedb.")
            .arg(path, error.subject());
    case Kind::UnsafeDatabase:
        // names(0) fills the reason clause after "because", and names(1) fills the role that owns
        // the program's tables.
        return QStringLiteral("The database that the link file \"%1\" names was not used, because %2, where only "
                              "%3, the owner of the program's tables, and the server's own superuser may own or make "
                              "anything: every user's statements look there for what they run. The administrator "
                              "must remove what that role made there, or take back its right to make things there "
                              "(REVOKE CREATE ON SCHEMA ... FROM ...).")
            .arg(path, error.names().value(0), error.names().value(1));
    case Kind::WrongEncoding:
        // subject holds the encoding name that the database reports.
        return QStringLiteral("The database that the link file \"%1\" names does not hold its text as UTF-8 (it "
                              "uses %2). Make it anew as kampelo-makedb says.")
            .arg(path, error.subject());
    case Kind::Damaged:
        // On a server the damage is the administrator's to handle; locally, the user is pointed to
        // a backup or to a copy made by kampelo-makedb.
        if (server) {
            return withDetails(QStringLiteral("The database server found the database damaged, so what you asked "
                                              "was not done. Tell the administrator, with the details below."),
                               details);
        }
        return withDetails(QStringLiteral("The database file \"%1\" is damaged, so what you asked was not done. "
                                          "Ask the administrator to put the file back from its backup (or to copy "
                                          "its records into a new file with kampelo-makedb --copy).")
                               .arg(path),
                           details);
    case Kind::DiskFailed:
        return withDetails(QStringLiteral("The disk that holds the database \"%1\" failed to read or write it, so "
                                          "what you asked was not done. Try again; if it happens again, tell the "
                                          "administrator, who checks the disk.")
                               .arg(path),
                           details);
    case Kind::CannotOpen:
        // The journal is named because the engine opens it beside the file, so a folder closed to
        // the user fails here as well.
        return withDetails(QStringLiteral("The database file \"%1\" (or its journal beside it) could not be opened, "
                                          "so what you asked was not done. Check that the file is there and that "
                                          "the program's users may read and write it and its folder, then try "
                                          "again.")
                               .arg(path),
                           details);
    case Kind::NotADatabase:
        // The same sentence serves the opening path, with the engine's message as details.
        return notADatabase(path, details);
    case Kind::ChangeRefused:
        return withDetails(Engine::readOnlyRefusal(), details);
    case Kind::Stopped:
        return withDetails(QStringLiteral("The statement was stopped before it ended, as asked; it showed nothing and "
                                          "changed nothing. Change the statement and run it again, or close the "
                                          "window."),
                           details);
    case Kind::TimedOut:
        // subject holds the limit in milliseconds as text: "2500" shows as 2.5 seconds. Text that
        // is not a number reads as 0.
        return withDetails(QStringLiteral("The statement ran longer than %1 seconds, the limit for a filter's "
                                          "statements, and was stopped. Narrow the filter's conditions and run it "
                                          "again.")
                               .arg(error.subject().toDouble() / 1000.0),
                           details);
    case Kind::ServerRefused:
        return withDetails(QStringLiteral("The database server refused the statement. Try again, and tell the "
                                          "administrator if it keeps happening."),
                           details);
    case Kind::LinkHasNul:
        // This kind gets no details line; the sentence alone says what to do.
        return linkAnew(path,
                        QStringLiteral("holds a NUL character in its connection string, which would cut it "
                                       "short"));
    case Kind::LinkInvalid:
        // Unlike the other link sentences, an invalid string keeps the engine's message as
        // details.
        return withDetails(linkAnew(path, QStringLiteral("holds no valid connection string")), details);
    case Kind::LinkRefused:
        // subject holds the refused keyword, which linkRefusal turns into the rest of the
        // sentence.
        return QStringLiteral("The link file \"%1\" %2").arg(path, linkRefusal(error.subject()));
    case Kind::LinkUnproven: {
        // names(1) tells which setting lacked the server's proof. Only channel_binding gets a
        // reason of its own; every other setting gets the general one.
        const QString why = error.names().value(1) == QStringLiteral("channel_binding")
            ? QStringLiteral("holds channel_binding=require without sslmode=verify-full. Channel binding alone "
                             "lets a pretended server at that name ask for proof of the password before it has "
                             "proved itself, and that proof can give the password away")
            : QStringLiteral("does not ask the server to prove that it is that server");
        // subject names the server that the link reaches over the network.
        return QStringLiteral("The link file \"%1\" names the server %2 over the network, but %3, so nothing was "
                              "sent. Add sslmode=verify-full to the link, and install the office's root certificate "
                              "as %4 (see \"%5\" in the README).")
            .arg(path, error.subject(), why, PostgresConnectionString::rootCertificateFor(path),
                 QLatin1String(PostgresConnectionString::kGuide));
    }
    case Kind::LinkOutOfMemory:
        return QStringLiteral("Out of memory while reading the link file \"%1\".").arg(path);
    case Kind::LinkNotATable:
        // ServerLink::kTable is inserted as Latin-1 text. subject holds the kind of object found
        // under that name.
        return linkAnew(
            path,
            QStringLiteral("holds %1 as a %2, not as a table").arg(QLatin1String(ServerLink::kTable), error.subject()));
    case Kind::LinkUnreadable:
        return withDetails(QStringLiteral("The link file \"%1\" could not be read: its connection string is longer "
                                          "than the %2 bytes a link may hold, or the file is damaged. Write the link "
                                          "anew with kampelo-makedb --link.")
                               .arg(path)
                               .arg(ServerLink::kMaxBytes),
                           details);
    case Kind::LinkRows:
        // subject holds the number of rows found, as text.
        return linkAnew(path,
                        QStringLiteral("must hold exactly one connection string in its table %1, but holds %2")
                            .arg(QLatin1String(ServerLink::kTable), error.subject()));
    case Kind::LinkEmpty:
        return linkAnew(path, QStringLiteral("holds an empty connection string"));
    // These kinds have no sentence here. They leave the switch and come back as the engine's own
    // message.
    case Kind::Other:
    case Kind::NotAFile:
    case Kind::LinkLoop:
    case Kind::NotReadable:
    case Kind::Unstorable:
    case Kind::TooLarge:
    case Kind::MissingTables:
    case Kind::Gone:
        break;
    }
    // Reached only through the kinds listed just above.
    return error.message();
}

// Used for errors met while opening the database. Only CannotOpen and OldFormat are worded here.
QString UserMessages::opening(const EngineError& error, const QString& path)
{
    if (!error.toBeWorded())
        return error.message();
    switch (error.kind()) {
    case EngineError::Kind::CannotOpen: {
        // The engine's message follows a colon in the sentence itself rather than a details line.
        QString message = QStringLiteral("Could not open the database file \"%1\": %2").arg(path, error.message());
        // The hint to make a new file, after \r, is added only when nothing exists at path.
        if (!QFileInfo::exists(path))
            message += QStringLiteral(".\rThere is no database file there. kampelo-makedb makes one, with demo "
                                      "records (kampelo-makedb --demo \"%1\") or empty (kampelo-makedb \"%1\").")
                           .arg(path);
        return message;
    }
    case EngineError::Kind::OldFormat: {
        // The old file's path comes from subject when it is set. Example: /d/data.mdb gives the
        // copy /d/data-copy.mdb and the final name data.mdb.
        const QFileInfo old(error.subject().isEmpty() ? path : error.subject());
        const QString copy = old.dir().filePath(old.completeBaseName() + QStringLiteral("-copy.") + old.suffix());
        // Both the command and the renaming step use the paths derived above, so the user can type
        // them as shown.
        return QStringLiteral("The database file \"%1\" is of the older format (a Jet database), which this "
                              "program does not open. Copy its records into a new database file with\r"
                              "    kampelo-makedb --copy \"%1\" \"%2\"\r"
                              "then keep the old file elsewhere and give the new one the name %3.")
            .arg(old.filePath(), copy, old.fileName());
    }
    default:
        // Every other kind gets the general wording.
        return of(error, path);
    }
}

QString UserMessages::of(const EngineError& error, const Connection& connection)
{
    // The path and the server flag are taken from the connection, so callers with a Connection
    // need not pass them.
    return of(error, connection.dataSource(), connection.onServer());
}

QString UserMessages::readOnly(const QString& file, bool folder)
{
    // The folder is the directory that holds the file, made absolute, so the chgrp and chmod
    // commands work from any directory.
    const QString folderPath = QFileInfo(file).absolutePath();
    const QString user = processUserName();
    const QString group = QStringLiteral(KAMPELO_GROUP);
    // folder selects the reason: the journal's folder is not writable, or the file itself is not.
    const QString why = folder
        ? QStringLiteral("the folder \"%1\" is not writable for this user, and the database writes its journal "
                         "there while it changes")
              .arg(folderPath)
        : QStringLiteral("the file is not writable for this user");
    // The user name fills both the opening sentence and the adduser command, and the group fills
    // every chgrp and adduser command.
    return QStringLiteral("This user (%1) may only read the database \"%2\", not change it: %3. Nothing was "
                          "written.\rThe administrator lets the program's users write it: the folder \"%4\" "
                          "belongs to the group %5 with mode 2775 (sudo chgrp %5 \"%4\" and sudo chmod 2775 "
                          "\"%4\"), the file belongs to that group with mode 664 (sudo chgrp %5 \"%2\" and sudo "
                          "chmod 664 \"%2\"), and every user of the program is in the group (sudo adduser %1 %5, "
                          "after which the user logs in again).")
        .arg(user, file, why, folderPath, group);
}

QString UserMessages::resultTooLarge(size_t limitBytes)
{
    // In GiB from 1 GiB on, else in MiB, with one decimal where the amount
    // is not whole.
    const bool gib = limitBytes >= (size_t(1) << 30);
    // Example: 1.5 GiB (1610612736 bytes) gives 15 tenths and "1.5 GiB". 512 MiB gives 5120
    // tenths, a multiple of 10, so "512 MiB". A limit just below 1 GiB can round to "1024 MiB".
    const double tenths = std::round(double(limitBytes) * 10 / double(size_t(1) << (gib ? 30 : 20)));
    const QString amount
        = std::fmod(tenths, 10) == 0 ? QString::number(qint64(tenths / 10)) : QString::number(tenths / 10, 'f', 1);
    return QStringLiteral("The records found take more than %1 %2 of memory, the most that one list may take on this "
                          "computer (a quarter of its memory), so reading them stopped. Narrow the search or the "
                          "filter's conditions, or leave the largest fields out, and run it again.")
        .arg(amount, gib ? QStringLiteral("GiB") : QStringLiteral("MiB"));
}

QString UserMessages::outOfMemoryWhileReading()
{
    return QStringLiteral("The computer ran out of memory while reading the records, so reading them stopped. Close "
                          "other programs, or narrow the search or the filter's conditions, and run it again.");
}

QString UserMessages::gone(const QString& path)
{
    return QStringLiteral("The database file \"%1\" is gone (removed, or moved elsewhere) since the program opened "
                          "it, so the program did not go on; nothing was written and what you typed is still there. "
                          "Put the database file back under this name (from where it was moved to, or from its "
                          "backup), then do it again.")
        .arg(path);
}

QString UserMessages::notADatabase(const QString& path, const QString& details)
{
    // of() also reaches this for NotADatabase, with the engine's message as details.
    return withDetails(
        QStringLiteral(
            "\"%1\" is no database: the file holds something else (a text, perhaps, that "
            "was saved under the database's name), so the program did not open it. Move "
            "that file elsewhere, then put the database file back under this name, or "
            "make one there with kampelo-makedb, which makes a new database (kampelo-makedb \"%1\") or copies "
            "one in (kampelo-makedb --copy OLD-DATABASE \"%1\"), and start the program "
            "again.")
            .arg(path),
        details);
}

QString UserMessages::missingTables(const QString& path, const QStringList& found, const QStringList& needed)
{
    // At most kListed names are shown, and a count stands for the rest. Example: 23 tables show 20
    // names and then " and 3 more".
    constexpr qsizetype kListed = 20;
    QStringList shown;
    for (qsizetype i = 0; i < found.size() && i < kListed; ++i) {
        QString name = found[i];
        // A name is the file's own and may hold anything: shown on one line.
        for (QChar& c : name) {
            // Control characters such as a newline or a tab become '?', so a table name cannot
            // break the message across lines.
            if (c.category() == QChar::Other_Control)
                c = u'?';
        }
        shown << name;
    }
    // One table reads "the table X", several read "the tables X, Y".
    QString holds = found.isEmpty()
        ? QStringLiteral("no tables")
        : QStringLiteral("the table%1 %2").arg(found.size() == 1 ? "" : "s", shown.join(", "));
    if (found.size() > kListed)
        holds += QStringLiteral(" and %1 more").arg(found.size() - kListed);
    // needed is joined with " and " into the list of tables the program expects.
    return QStringLiteral("\"%1\" is a database, but not one of this program, so the program did not open it: it "
                          "holds %2, and the program's database holds the two tables %3. Check that this is the "
                          "right file; put the program's database file under this name (kampelo-makedb makes a new "
                          "one, or copies one in with --copy), and start the program again.")
        .arg(path, holds, needed.join(QStringLiteral(" and ")));
}

QString UserMessages::outOfMemory()
{
    return QStringLiteral("The program ran short of memory, so what you asked was not done; nothing in the "
                          "database was changed by it. Close windows and programs that you do not need, then try "
                          "again.");
}

QString UserMessages::unexpected()
{
    return QStringLiteral("Something went wrong that the program did not expect, so what you asked was not done. "
                          "Try again; if it happens again, tell the administrator what you did, with the details "
                          "below.");
}

QString UserMessages::replaced(const QString& path)
{
    return QStringLiteral("The database file \"%1\" was replaced by another file since the program opened it (a "
                          "restore, or a copy put in its place). The program has opened the file that is there now "
                          "and shows its records; what you do from now on reads and changes that file.")
        .arg(path);
}

QString UserMessages::unstorableText(const QString& field, const QString& text, const StorableText::Refusal& refusal,
                                     const QString& button)
{
    // Nul names the NUL character; any other problem is a lone surrogate whose code prints in
    // upper-case hexadecimal, so 55296 prints as D800.
    const QString what = refusal.problem == StorableText::Problem::Nul
        ? QStringLiteral("the character NUL (code 0)")
        : QStringLiteral("half of a character (code %1, without its other half)")
              .arg(QString::number(refusal.code, 16).toUpper());
    // placeIn turns refusal.position, counted from 1, into a line and character. button names what
    // the user presses to try again.
    return QStringLiteral("Nothing was written: %1 holds %2 at %3, which cannot be stored.\rRemove that character "
                          "(it may not show in the field, or show as a box), then press %4 again.")
        .arg(field, what, placeIn(text, refusal.position), button);
}

QString UserMessages::noHistory()
{
    return QStringLiteral("This database keeps no history of its records, so there is no earlier version to show "
                          "and no deleted record to restore. The administrator can have it kept from now on "
                          "(kampelo-makedb --add-history).");
}

QString UserMessages::restoreIdTaken(const QString& id)
{
    // One arg() call fills both %1 markers with id.
    return QStringLiteral("Record %1 was not restored: another record has the Id %1 now (another user restored it, "
                          "or the table gave the Id anew), so nothing was written.\rRestore it as a new record "
                          "instead? It then gets the next Id that the table gives; No leaves it among the deleted "
                          "records.")
        .arg(id);
}

QString UserMessages::restoredAsNew(const QString& oldId, const QString& newId)
{
    // oldId fills %1 and newId fills %2.
    return QStringLiteral("The deleted record %1 was restored as a new record with the Id %2; the grid shows it.")
        .arg(oldId, newId);
}
