// What the program says where a user meets something other than the usual:
// an old database file at start-up, a database this user may only read, a
// database file replaced while the program runs, a double-click on a line
// whose document is not there. Each message says what happened and what to do
// next.

#include "data/UserMessages.h"
#include "tests/editor/EditorDriving.h"
#include "tests/support/FileModesBind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace EditorDriving;

namespace {

// The first page of a database file of the older format: version 0 (Jet 3),
// 1 (Jet 4) or 2 and up (the later format, .accdb).
QByteArray oldFormatHeader(int version)
{
    QByteArray page(4096, '\0');
    page.replace(0, 4, QByteArray("\x00\x01\x00\x00", 4));
    page.replace(4, 16, QByteArray(version >= 2 ? "Standard ACE DB" : "Standard Jet DB", 16));
    page[0x14] = char(version);
    return page;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString userName()
{
    const passwd* user = getpwuid(geteuid());
    return user != nullptr ? QString::fromLocal8Bit(user->pw_name) : QString::number(geteuid());
}

} // namespace

class MessagesTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    void messages_data()
    {
        // <dir> stands for the program's folder, <user> for the user running it.
        // "records", an old file ("jet3", "jet4", "ace", "jet4 elsewhere"), or "named pipe"
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("modes");  // "", "file read-only" or "folder read-only"
        QTest::addColumn<QString>("action"); // "start", "update", or "open" the notes' second line
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("kind"); // MessageBoxes::Kind
        QTest::addColumn<QString>("message");
        const int error = int(MessageBoxes::Kind::Error);
        const int message = int(MessageBoxes::Kind::Message);
        const QString old = QStringLiteral(
            "The database file \"%1\" is of the older format (a Jet database), which this program does not open. "
            "Copy its records into a new database file with\r    kampelo-makedb --copy \"%1\" \"%2\"\rthen keep "
            "the old file elsewhere and give the new one the name %3.");
        const QString here = QStringLiteral("<dir>/Kampelorivandra.mdb");
        const QString copyHere = QStringLiteral("<dir>/Kampelorivandra-copy.mdb");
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
        QTest::newRow("Update in a folder this user may only read")
            << "records"
            << "folder read-only"
            << "update"
            << "" << error
            << readOnly.arg("the folder \"<dir>\" is not writable for this user, and the database writes its "
                            "journal there while it changes");

        QTest::newRow("double-click on a document that is not there")
            << "records"
            << ""
            << "open"
            << "<dir>/Offertes/Jansen_dak_2024.docx" << message
            << "\"<dir>/Offertes/Jansen_dak_2024.docx\" is not there: there is no file or folder "
               "\"<dir>/Offertes/Jansen_dak_2024.docx\". Nothing was opened. Correct the name on this line, or put "
               "the document there.";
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
        TempDatabase db(TempDatabase::Kind::File, database == QLatin1String("records"));
        const QString dir = QFileInfo(db.folder()).canonicalFilePath();
        const auto placed = [&](QString text) {
            return text.replace(QStringLiteral("<dir>"), dir).replace(QStringLiteral("<user>"), userName());
        };
        message = placed(message);
        notes = placed(notes);
        if (database == QLatin1String("records")) {
            db.insert({QStringLiteral("oak"), QStringLiteral("first line\r\n") + notes, QStringLiteral("s")});
        } else if (database == QLatin1String("named pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(db.filePath()).constData(), 0644), 0);
        } else if (database == QLatin1String("jet4 elsewhere")) {
            QVERIFY(QDir(dir).mkdir(QStringLiteral("old")));
            QVERIFY(write(dir + QStringLiteral("/old/Records.mdb"), oldFormatHeader(1)));
            QVERIFY(QFile::link(dir + QStringLiteral("/old/Records.mdb"), db.filePath()));
        } else {
            const int version = database == QLatin1String("jet3") ? 0 : database == QLatin1String("jet4") ? 1 : 2;
            QVERIFY(write(db.filePath(), oldFormatHeader(version)));
        }
        const QString modesOf = modes == QLatin1String("folder read-only") ? dir : db.filePath();
        const QFileDevice::Permissions before = QFile::permissions(modesOf);
        if (!modes.isEmpty())
            QVERIFY(QFile::setPermissions(modesOf,
                                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther
                                              | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        const FileModesBind bind;
        if (!modes.isEmpty() && QFile(db.filePath()).open(QIODevice::ReadWrite)
            && modes == QLatin1String("file read-only"))
            QSKIP("file modes do not bind this process");

        ProgramFixture program(db);
        const int times = action == QLatin1String("start") ? 2 : 1; // the data module, then the grid's first load
        for (int i = 0; i < times; ++i) {
            if (kind == int(MessageBoxes::Kind::Error))
                program.boxes.expectErrorContaining(message);
            else
                program.boxes.expect(MessageBoxes::Kind(kind), message);
        }
        program.start();
        if (action != QLatin1String("start")) {
            openMutate(program, 0, [&](Editor* e) {
                if (action == QLatin1String("update")) {
                    e->EdtSteekweoorden->setText(QStringLiteral("elm"));
                    press(e->SpdBtnWijzigen);
                } else {
                    doubleClickParagraph(e->RdtAantek, 1);
                }
                QVERIFY(e->isVisible()); // nothing typed is lost
                press(e->BitBtnCancel);
            });
        }
        EDITOR_VERIFY_SCRIPT(program);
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
        QTest::newRow("search") << "search" << QStringList{"1|oak", "2|restored"};
        QTest::newRow("update") << "update" << QStringList{"1|elm", "2|restored"};
    }
    void replacedFileIsSaid()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, rows);
        TempDatabase db(TempDatabase::Kind::File, true);
        db.insert({QStringLiteral("oak"), QStringLiteral("first"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        {
            TempDatabase restored(TempDatabase::Kind::File, true);
            restored.insert({QStringLiteral("oak"), QStringLiteral("first"), QStringLiteral("s")});
            restored.insert({QStringLiteral("restored"), {}, {}});
            const QString staged = db.folder() + QStringLiteral("/staged.mdb");
            QVERIFY(QFile::copy(restored.filePath(), staged));
            QCOMPARE(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(db.filePath()).constData()),
                     0);
        }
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
        QCOMPARE(gridRows(), rows);
    }
};

QTEST_MAIN(MessagesTest)
#include "MessagesTest.moc"
