// What the program says where a user meets something other than the usual:
// an old database file, a text or another program's database under the
// database's name at start-up, a database this user may only read, a database
// file replaced or removed while the program runs, the database locked by
// another copy for longer than the wait, a double-click on a line whose
// document is not there. Each message says what happened and what to do next.

#include "data/UserMessages.h"
#include "tests/editor/EditorDriving.h"
#include "tests/support/FileModesBind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EditorDriving;

namespace {

// The first page of a database file of the older format: version 0 (Jet 3),
// 1 (Jet 4) or 2 and up (the later format, .accdb).
QByteArray oldFormatHeader(int version)
{
    // A 4096-byte page of zeros, then fixed bytes at its start, a 16-byte text from offset 4 and
    // the version byte at offset 0x14; every other byte stays zero.
    QByteArray page(4096, '\0');
    page.replace(0, 4, QByteArray("\x00\x01\x00\x00", 4));
    // The 15-character text and its terminating zero fill the 16 bytes; versions 0 and 1 share one
    // text and differ only in the byte written below.
    page.replace(4, 16, QByteArray(version >= 2 ? "Standard ACE DB" : "Standard Jet DB", 16));
    page[0x14] = char(version);
    return page;
}

// Replaces any file already at path; the result is false when the file cannot be opened or when
// fewer bytes than given were written.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString userName()
{
    // This is the effective user, whom the read-only message names; with no entry in the user
    // database, getpwuid gives null and the numeric id is used instead.
    const passwd* user = getpwuid(geteuid());
    return user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
}

} // namespace

// Each test registers on program.boxes the boxes it expects before the step that shows them, then
// ends with EDITOR_VERIFY_SCRIPT; file-only cases skip when the run uses a server.
class MessagesTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    void messages_data()
    {
        // <dir> stands for the program's folder, <user> for the user running it.
        // "records", an old file ("jet3", "jet4", "ace", "jet4 elsewhere"), "named pipe", "text"
        // (a text saved under the database's name) or "other tables" (another program's database)
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("modes");  // "", "file read-only" or "folder read-only"
        QTest::addColumn<QString>("action"); // "start", "update", or "open" the notes' second line
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("kind"); // MessageBoxes::Kind
        QTest::addColumn<QString>("message");
        // The table stores kinds as int; messages() turns them back into MessageBoxes::Kind.
        const int error = int(MessageBoxes::Kind::Error);
        const int message = int(MessageBoxes::Kind::Message);
        // %1 is the database path, %2 the suggested copy and %3 the name the new file should get;
        // the \r breaks are part of the text the box shows.
        const QString old = QStringLiteral(
            "The database file \"%1\" is of the older format (a Jet database), which this program does not open. "
            "Copy its records into a new database file with\r    kampelo-makedb --copy \"%1\" \"%2\"\rthen keep "
            "the old file elsewhere and give the new one the name %3.");
        // <dir> here is filled in by messages() once the temporary folder is known.
        const QString here = QStringLiteral("<dir>/Kampelorivandra.mdb");
        const QString copyHere = QStringLiteral("<dir>/Kampelorivandra-copy.mdb");
        // All three old versions get the same text, so the version byte changes nothing in the
        // advice.
        QTest::newRow("Jet 3 file at start-up") << "jet3"
                                                << ""
                                                << "start"
                                                << "" << error << old.arg(here, copyHere, "Kampelorivandra.mdb");
        QTest::newRow("Jet 4 file at start-up") << "jet4"
                                                << ""
                                                << "start"
                                                << "" << error << old.arg(here, copyHere, "Kampelorivandra.mdb");
        QTest::newRow("later format at start-up") << "ace"
                                                  << ""
                                                  << "start"
                                                  << "" << error << old.arg(here, copyHere, "Kampelorivandra.mdb");
        // Here the database name is a link to old/Records.mdb, and the message names that file,
        // proposes Records-copy.mdb beside it, and gives Records.mdb as the new file's name.
        QTest::newRow("Jet 4 file behind a link, named where it lies")
            << "jet4 elsewhere"
            << ""
            << "start"
            << "" << error << old.arg("<dir>/old/Records.mdb", "<dir>/old/Records-copy.mdb", "Records.mdb");
        QTest::newRow("named pipe at start-up")
            << "named pipe"
            << ""
            << "start"
            << "" << error
            << "\"<dir>/Kampelorivandra.mdb\" is a named pipe (FIFO), not a database file, so the program did not "
               "open it. Put the database file under this name (kampelo-makedb makes one), or a link file that names "
               "the database server, and start the program again.";
        // The text ends with the database library's own error, after "Details:".
        QTest::newRow("text saved under the database's name")
            << "text"
            << ""
            << "start"
            << "" << error
            << "\"<dir>/Kampelorivandra.mdb\" is no database: the file holds something else (a text, perhaps, that "
               "was saved under the database's name), so the program did not open it. Move that file elsewhere, then "
               "put the database file back under this name, or make one there with kampelo-makedb, which makes a new "
               "database (kampelo-makedb \"<dir>/Kampelorivandra.mdb\") or copies one in (kampelo-makedb --copy "
               "OLD-DATABASE \"<dir>/Kampelorivandra.mdb\"), and start the program again.\n\nDetails: file is not a "
               "database";
        // The tables are listed by name, not in the order they were made; holding one of the
        // program's two tables is still not enough.
        QTest::newRow("database without the program's tables")
            << "other tables"
            << ""
            << "start"
            << "" << error
            << "\"<dir>/Kampelorivandra.mdb\" is a database, but not one of this program, so the program did not "
               "open it: it holds the tables Customers, Kampelorivandra_tab1_1, Orders, and the program's database "
               "holds the two tables Kampelorivandra_tab1 and Kampelorivandra_tab1_1. Check that this is the right "
               "file; put the program's database file under this name (kampelo-makedb makes a new one, or copies one "
               "in with --copy), and start the program again.";
        // Only user_version is set in this file, which gives the wording for a database with no
        // tables.
        QTest::newRow("database with no tables at all")
            << "no tables"
            << ""
            << "start"
            << "" << error
            << "\"<dir>/Kampelorivandra.mdb\" is a database, but not one of this program, so the program did not "
               "open it: it holds no tables, and the program's database holds the two tables Kampelorivandra_tab1 "
               "and Kampelorivandra_tab1_1. Check that this is the right file; put the program's database file under "
               "this name (kampelo-makedb makes a new one, or copies one in with --copy), and start the program "
               "again.";

        // %1 is the reason; <user> becomes the effective user's name, and <dir> becomes the
        // folder.
        const QString readOnly = QStringLiteral(
            "This user (<user>) may only read the database \"<dir>/Kampelorivandra.mdb\", not change it: %1. "
            "Nothing was written.\rThe administrator lets the program's users write it: the folder \"<dir>\" "
            "belongs to the group kampelorivandra with mode 2775 (sudo chgrp kampelorivandra \"<dir>\" and sudo "
            "chmod 2775 \"<dir>\"), the file belongs to that group with mode 664 (sudo chgrp kampelorivandra "
            "\"<dir>/Kampelorivandra.mdb\" and sudo chmod 664 \"<dir>/Kampelorivandra.mdb\"), and every user of "
            "the program is in the group (sudo adduser <user> kampelorivandra, after which the user logs in again).");
        QTest::newRow("Update of a file this user may only read")
            << "records"
            << "file read-only"
            << "update"
            << "" << error << readOnly.arg("the file is not writable for this user");
        // The reason names the folder, because a read-only folder refuses the journal even when
        // the file itself could be written.
        QTest::newRow("Update in a folder this user may only read")
            << "records"
            << "folder read-only"
            << "update"
            << "" << error
            << readOnly.arg("the folder \"<dir>\" is not writable for this user, and the database writes its "
                            "journal there while it changes");

        // The inserted notes are "first line", then this path, so the path sits on the paragraph
        // with index 1, which the "open" action double-clicks.
        QTest::newRow("double-click on a document that is not there")
            << "records"
            << ""
            << "open"
            << "<dir>/Offertes/Jansen_dak_2024.docx" << message
            << "\"<dir>/Offertes/Jansen_dak_2024.docx\" is not there: there is no file or folder "
               "\"<dir>/Offertes/Jansen_dak_2024.docx\". Nothing was opened. Correct the name on this line, or put "
               "the document there.";
        // A path with a drive letter gets its own wording instead of the general "not there" text.
        QTest::newRow("double-click on a path with a drive letter")
            << "records"
            << ""
            << "open"
            << "G:\\Kampelorivandra\\Offertes\\Jansen_dak_2024.docx" << message
            << "\"G:\\Kampelorivandra\\Offertes\\Jansen_dak_2024.docx\" is not there: it is a path on drive G:, as a "
               "desktop with drive letters writes it, and this desktop has no drive letters. Nothing was opened. "
               "Change the line to where the document lies on this computer.";
    }
    void messages()
    {
        QFETCH(QString, database);
        QFETCH(QString, modes);
        QFETCH(QString, action);
        QFETCH(QString, notes);
        QFETCH(int, kind);
        QFETCH(QString, message);
        // These rows concern a database file, so they mean nothing when the run uses a server.
        if (TempDatabase::kindUnderTest() == TempDatabase::Kind::Server)
            QSKIP("a database file's own matter: run on files");
        // Only "records" passes true; every other kind puts its own content at filePath below.
        TempDatabase db(TempDatabase::Kind::File, database == QLatin1String("records"));
        // Canonical, so the filled-in messages match the resolved paths the program reports.
        const QString dir = QFileInfo(db.folder()).canonicalFilePath();
        // The lambda takes text by value, changes that copy and returns it.
        const auto placed = [&](QString text) {
            return text.replace(QStringLiteral("<dir>"), dir).replace(QStringLiteral("<user>"), userName());
        };
        message = placed(message);
        notes = placed(notes);
        if (database == QLatin1String("records")) {
            // The notes follow a first line, so that they land on paragraph 1.
            db.insert({QStringLiteral("oak"), QStringLiteral("first line\r\n") + notes, QStringLiteral("s")});
        } else if (database == QLatin1String("text")) {
            QVERIFY(write(db.filePath(), "Keywords: oak, elm\nNotes: to do on Monday\n"));
        } else if (database == QLatin1String("other tables") || database == QLatin1String("no tables")) {
            // The file is opened through the SQLite C library, without the program, so it becomes
            // a valid database that lacks the program's tables.
            sqlite3* raw = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(db.filePath()).constData(), &raw), SQLITE_OK);
            // Setting user_version makes SQLite write the file, so it exists as a database with no
            // tables instead of an empty file.
            const char* tables = database == QLatin1String("no tables")
                ? "PRAGMA user_version = 1"
                : "CREATE TABLE Orders (Id INTEGER); CREATE TABLE Customers (Name TEXT); "
                  "CREATE TABLE Kampelorivandra_tab1_1 (Id INTEGER)";
            // rc is checked only after close, so the handle is closed even when exec fails.
            const int rc = sqlite3_exec(raw, tables, nullptr, nullptr, nullptr);
            QCOMPARE(sqlite3_close(raw), SQLITE_OK);
            QCOMPARE(rc, SQLITE_OK);
        } else if (database == QLatin1String("named pipe")) {
            // Mode 0644 for the pipe; a return of zero means the pipe now stands under the
            // database's name.
            QCOMPARE(::mkfifo(QFile::encodeName(db.filePath()).constData(), 0644), 0);
        } else if (database == QLatin1String("jet4 elsewhere")) {
            QVERIFY(QDir(dir).mkdir(QStringLiteral("old")));
            QVERIFY(write(dir + QStringLiteral("/old/Records.mdb"), oldFormatHeader(1)));
            // The database name becomes a link to the old file in old/, which the message must
            // name where it lies.
            QVERIFY(QFile::link(dir + QStringLiteral("/old/Records.mdb"), db.filePath()));
        } else {
            // jet3 gives version 0, jet4 gives 1, and any other kind, here "ace", gives 2.
            const int version = database == QLatin1String("jet3") ? 0 : database == QLatin1String("jet4") ? 1 : 2;
            QVERIFY(write(db.filePath(), oldFormatHeader(version)));
        }
        // A folder row changes the folder's modes; every other row changes the file's.
        const QString modesOf = modes == QLatin1String("folder read-only") ? dir : db.filePath();
        // Saved so that the modes can be restored once the program has run.
        const QFileDevice::Permissions before = QFile::permissions(modesOf);
        // Read and execute for everyone and no write bit; on a folder the execute bit still lets
        // the file inside be reached.
        if (!modes.isEmpty())
            QVERIFY(QFile::setPermissions(modesOf,
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther
                                              | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        const FileModesBind bind;
        // If the file still opens for writing despite its modes, a "file read-only" row would test
        // nothing, so it is skipped; a folder row goes on.
        if (!modes.isEmpty() && QFile(db.filePath()).open(QIODevice::ReadWrite)
            && modes == QLatin1String("file read-only"))
            QSKIP("file modes do not bind this process");

        ProgramFixture program(db);
        const int times = action == QLatin1String("start") ? 2 : 1; // the data module, then the grid's first load
        // One box is registered for each time it is shown; error boxes are matched by containing
        // the message, and other boxes by their exact text.
        for (int i = 0; i < times; ++i) {
            if (kind == int(MessageBoxes::Kind::Error))
                program.boxes.expectErrorContaining(message);
            else
                program.boxes.expect(MessageBoxes::Kind(kind), message);
        }
        // Started only after every expected box is registered, so the start-up boxes are already
        // covered.
        program.start();
        if (action != QLatin1String("start")) {
            openMutate(program, 0, [&](Editor* e) {
                if (action == QLatin1String("update")) {
                    e->EdtSteekweoorden->setText(QStringLiteral("elm"));
                    press(e->SpdBtnWijzigen);
                } else {
                    // Double-clicks paragraph 1, the line holding the path from the notes column.
                    doubleClickParagraph(e->RdtAantek, 1);
                }
                QVERIFY(e->isVisible()); // nothing typed is lost
                // Cancel closes the editor once the box has been checked.
                press(e->BitBtnCancel);
            });
        }
        EDITOR_VERIFY_SCRIPT(program);
        // Restores the modes saved before the change.
        QVERIFY(QFile::setPermissions(modesOf, before));
        if (action == QLatin1String("update"))
            QCOMPARE(db.records(), QStringList{"1|oak|first line\r\n|s"});
    }

    // Another database file renamed over the open one, as a restore does: the
    // next search or write says so, and goes to the file there now.
    void replacedFileIsSaid_data()
    {
        QTest::addColumn<QString>("action"); // "search" or "update"
        QTest::addColumn<QStringList>("rows");
        // A search reads the two records of the file that stands under the name now.
        QTest::newRow("search") << "search" << QStringList{"1|oak", "2|restored"};
        // The update writes elm to the first record of the new file, and its second record is
        // still there.
        QTest::newRow("update") << "update" << QStringList{"1|elm", "2|restored"};
    }
    void replacedFileIsSaid()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, rows);
        if (TempDatabase::kindUnderTest() == TempDatabase::Kind::Server)
            QSKIP("a database file's own matter: run on files");
        TempDatabase db(TempDatabase::Kind::File, true);
        db.insert({QStringLiteral("oak"), QStringLiteral("first"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        {
            // The inner block ends restored's lifetime once the copy of its file stands under db's
            // name.
            TempDatabase restored(TempDatabase::Kind::File, true);
            restored.insert({QStringLiteral("oak"), QStringLiteral("first"), QStringLiteral("s")});
            restored.insert({QStringLiteral("restored"), {}, {}});
            const QString staged = db.folder() + QStringLiteral("/staged.mdb");
            // The copy is made in the same folder as the database, so the rename below stays
            // within one folder.
            QVERIFY(QFile::copy(restored.filePath(), staged));
            // std::rename replaces the open file's name with the staged copy in one step, the way
            // a restore swaps files.
            QCOMPARE(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(db.filePath()).constData()),
                     0);
        }
        // The expected text comes from UserMessages::replaced, so this test follows whatever that
        // function returns.
        program.boxes.expect(MessageBoxes::Kind::Message, UserMessages::replaced(db.filePath()));
        if (action == QLatin1String("search")) {
            press(browser()->SpdBtnZoek);
        } else {
            openMutate(program, 0, [](Editor* e) {
                e->EdtSteekweoorden->setText(QStringLiteral("elm"));
                press(e->SpdBtnWijzigen);
                QVERIFY(!e->isVisible()); // written: the editor closed
            });
        }
        EDITOR_VERIFY_SCRIPT(program);
        // Both rows come from the replaced file, so the program reads the file that stands under
        // the name now.
        QCOMPARE(gridRows(), rows);
    }

    // The database file removed while the program runs: the next search or
    // write says so in plain words, and what was typed stays.
    void removedFileIsSaid_data()
    {
        QTest::addColumn<QString>("action"); // "search" or "update"
        QTest::newRow("search") << "search";
        QTest::newRow("update") << "update";
    }
    void removedFileIsSaid()
    {
        QFETCH(QString, action);
        if (TempDatabase::kindUnderTest() == TempDatabase::Kind::Server)
            QSKIP("a database file's own matter: run on files");
        TempDatabase db(TempDatabase::Kind::File, true);
        db.insert({QStringLiteral("oak"), QStringLiteral("first"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        const QString moved = db.folder() + QStringLiteral("/moved.mdb");
        // The file is moved within the same folder, so it can be put back under its old name
        // later.
        QCOMPARE(std::rename(QFile::encodeName(db.filePath()).constData(), QFile::encodeName(moved).constData()), 0);
        const QString gone
            = QStringLiteral("The database file \"%1\" is gone (removed, or moved elsewhere) since the program "
                             "opened it, so the program did not go on; nothing was written and what you typed is "
                             "still there. Put the database file back under this name (from where it was moved to, "
                             "or from its backup), then do it again.")
                  .arg(db.filePath());
        // A search raises this box once; the update raises it only on its first press, because the
        // file is back before the second.
        program.boxes.expect(MessageBoxes::Kind::Error, gone);
        if (action == QLatin1String("search")) {
            press(browser()->SpdBtnZoek);
        } else {
            openMutate(program, 0, [&](Editor* e) {
                e->EdtSteekweoorden->setText(QStringLiteral("elm"));
                press(e->SpdBtnWijzigen);
                // The failed write leaves the editor open with the typed keywords.
                QVERIFY(e->isVisible());
                QCOMPARE(e->EdtSteekweoorden->text(), QStringLiteral("elm"));
                // Put back, the file takes the same change.
                QCOMPARE(
                    std::rename(QFile::encodeName(moved).constData(), QFile::encodeName(db.filePath()).constData()), 0);
                // The second press, with the file back, writes and closes the editor.
                press(e->SpdBtnWijzigen);
                QVERIFY(!e->isVisible());
            });
        }
        EDITOR_VERIFY_SCRIPT(program);
        // Only the update writes; its keywords must now read elm.
        if (action == QLatin1String("update"))
            QCOMPARE(db.records(QStringLiteral("Steekweoorden")), QStringList{"elm"});
    }

    // Another copy holds the database locked for longer than the wait: the
    // write asks whether to try again, and the typing stays whatever the
    // answer. On a file another connection holds its write lock; on a server
    // another session holds the record's row.
    void lockedWriteOffersToTryAgain_data()
    {
        // What the user answers each question, in order: "retry" (the lock still
        // held), "retry after" (the other copy lets go meanwhile) or "cancel".
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("stored"); // the record's keywords afterwards
        // A single "cancel" gives one question and leaves the keywords as inserted.
        QTest::newRow("Cancel keeps the typing and writes nothing") << QStringList{"cancel"} << "oak";
        QTest::newRow("Retry once the other copy let go writes") << QStringList{"retry after"} << "elm";
        // "retry" answers yes while the lock is still held, so a second question follows, and
        // "retry after" then succeeds.
        QTest::newRow("Retry while still locked asks again") << QStringList{"retry", "retry after"} << "elm";
    }
    void lockedWriteOffersToTryAgain()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, stored);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("first"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        // Chooses how the lock is taken: a write lock on a file, or row locks on a server.
        const bool server = db.kind() == TempDatabase::Kind::Server;
        // BEGIN IMMEDIATE takes the file's write lock at once; on a server, FOR UPDATE inside an
        // open transaction locks every row the select returns.
        db.exec(server ? QStringLiteral("BEGIN; SELECT Id FROM Kampelorivandra_tab1 FOR UPDATE")
                       : QStringLiteral("BEGIN IMMEDIATE"));
        // held tracks whether the lock still has to be released at the end.
        bool held = true;
        // letGo ends the transaction, which releases the lock; it is handed to the "retry after"
        // question, so the retry that follows finds the lock gone.
        const auto letGo = [&] {
            db.exec(QStringLiteral("COMMIT"));
            held = false;
        };
        // The Details part differs by kind: the first argument of byKind is the file's error and
        // the second is the server's.
        const QString question = QStringLiteral("Another copy of the program held a lock on these records for more "
                                                "than 5 seconds, so what you asked was not done and the database is "
                                                "as it was; what you typed is still there. Try again in a "
                                                "moment.\n\nDetails: ")
            + TempDatabase::byKind(QStringLiteral("database is locked"),
                                   QStringLiteral("canceling statement due to lock timeout"))
            + QStringLiteral("\r\rThe list still shows the records from before; they may be out of date until the "
                             "next search.");
        // Each answer registers one question; only "retry" and "retry after" answer yes.
        for (const QString& answer : answers) {
            if (answer == QLatin1String("retry after"))
                program.boxes.expectQuestion(question, true, letGo);
            else
                program.boxes.expectQuestion(question, answer == QLatin1String("retry"));
        }
        openMutate(program, 0, [&](Editor* e) {
            e->EdtSteekweoorden->setText(QStringLiteral("elm"));
            press(e->SpdBtnWijzigen);
            // On Cancel the editor stays open with the typing, then its Cancel button closes it.
            if (answers.last() == QLatin1String("cancel")) {
                QVERIFY(e->isVisible());
                QCOMPARE(e->EdtSteekweoorden->text(), QStringLiteral("elm"));
                press(e->BitBtnCancel);
            }
            // However the questions were answered, the editor ends closed.
            QVERIFY(!e->isVisible());
        });
        // After a cancel the lock was never released, so it is released here, before the records
        // are read back.
        if (held)
            letGo();
        EDITOR_VERIFY_SCRIPT(program);
        for (const MessageBoxes::Box& box : program.boxes.boxes())
            QVERIFY2(box.retry, qPrintable(box.text)); // answered with Retry or Cancel
        // Exactly one box per answer: a retry while the lock is held leads to exactly one more
        // question.
        QCOMPARE(program.boxes.boxes().size(), size_t(answers.size()));
        // oak after a cancel; elm once a retry has found the lock released.
        QCOMPARE(db.records(QStringLiteral("Steekweoorden")), QStringList{stored});
    }
};

// QTEST_MAIN makes the application object and runs every private slot; the .moc include is needed
// because Q_OBJECT is in a .cpp file.
QTEST_MAIN(MessagesTest)
#include "MessagesTest.moc"
