// Several copies of the program on one database file: a second data module in
// this process, and the program's data code running as other processes. Update
// and Delete must report a record that another copy changed or deleted since the
// editor read it, lose nothing the other copy wrote, and wait for a copy that
// holds the file's write lock for a moment instead of failing.

#include "tests/editor/EditorDriving.h"

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "session/RecordSession.h"
#include "statements/FullTable.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>
#include <vector>

using namespace EditorDriving;

namespace {

const QString kChangedOnUpdate = QStringLiteral("Mutatie niet verwerkt:\rgewijzigd door andere gebruiker?");
const QString kChangedOnDelete = QStringLiteral("Mutatie niet verwerkt: gewijzigd door andere gebruiker?");

// A second copy of the program's data module and record session on the same
// file, in this process.
class SecondCopy {
public:
    explicit SecondCopy(const TempDatabase& db)
        : data_(db.exePath())
        , session_(*data_.Qry1, *data_.Qry2)
    {
        data_.DataModuleCreate();
        session_.describeFields();
    }

    // Chooses record id as Mutate does, then writes change: "Field=value" sets
    // that field and updates, "delete" deletes. Returns the rows it changed.
    qint64 change(int id, const QString& change)
    {
        data_.Qry1->reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id=%1").arg(id)});
        session_.chooseCurrentRow();
        RecordSession::Outcome outcome = RecordSession::Outcome::Written;
        if (change == QLatin1String("delete")) {
            outcome = session_.remove();
        } else {
            RecordSession::Texts texts = session_.oldTexts();
            const QString field = change.section(u'=', 0, 0);
            const QString value = change.section(u'=', 1);
            if (field == QLatin1String("Steekweoorden"))
                texts.keywords = value;
            else if (field == QLatin1String("Aantek"))
                texts.notes = value;
            outcome = session_.update(texts, Clock::timeStamp(Clock::now()));
        }
        return outcome == RecordSession::Outcome::Written ? 1 : 0;
    }

private:
    TKampelorivandraDatF1 data_;
    RecordSession session_;
};

QString peerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/editor_peer");
}

std::unique_ptr<QProcess> startPeer(const TempDatabase& db, const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->start(peerPath(), QStringList{db.exePath()} + args);
    return p;
}

// Waits for the peer to end; its output, or a description of how it failed.
QString finish(QProcess& p)
{
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(120000))
        return QStringLiteral("peer did not finish: ") + p.errorString();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !err.isEmpty())
        return QStringLiteral("peer failed (%1): %2").arg(p.exitCode()).arg(err);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class ConcurrencyTest : public ProgramTestCase {
    Q_OBJECT

private slots:
    // The editor reads record 1; a second copy then changes the file; the
    // editor's Update or Delete follows.
    void changedByAnotherConnection_data()
    {
        QTest::addColumn<QStringList>("stored"); // keywords, notes of record 1; "<NULL>" for NULL
        QTest::addColumn<QString>("change");     // by the other copy: "Field=value", "delete" or ""
        QTest::addColumn<int>("record");         // the record it changes
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");   // empty when the editor's change goes through
        QTest::addColumn<QStringList>("after"); // Id|Steekweoorden|Aantek|Stamp
        QTest::newRow("keywords changed, then Update")
            << QStringList{"oak", "n"} << "Steekweoorden=theirs" << 1 << "SpdBtnWijzigen" << kChangedOnUpdate
            << QStringList{"1|theirs|n|20300303_030303", "2|other|<NULL>|<NULL>"};
        QTest::newRow("only the stamp changed, then Update")
            << QStringList{"oak", "n"} << "Steekweoorden=oak" << 1 << "SpdBtnWijzigen" << kChangedOnUpdate
            << QStringList{"1|oak|n|20300303_030303", "2|other|<NULL>|<NULL>"};
        QTest::newRow("notes changed, then Delete")
            << QStringList{"oak", "n"} << "Aantek=theirs" << 1 << "SpdBtnVerwijderRec" << kChangedOnDelete
            << QStringList{"1|oak|theirs|20300303_030303", "2|other|<NULL>|<NULL>"};
        QTest::newRow("notes filled where they were NULL, then Update")
            << QStringList{"oak", "<NULL>"} << "Aantek=theirs" << 1 << "SpdBtnWijzigen" << kChangedOnUpdate
            << QStringList{"1|oak|theirs|20300303_030303", "2|other|<NULL>|<NULL>"};
        QTest::newRow("deleted, then Update") << QStringList{"oak", "n"} << "delete" << 1 << "SpdBtnWijzigen"
                                              << kChangedOnUpdate << QStringList{"2|other|<NULL>|<NULL>"};
        QTest::newRow("deleted, then Delete") << QStringList{"oak", "n"} << "delete" << 1 << "SpdBtnVerwijderRec"
                                              << kChangedOnDelete << QStringList{"2|other|<NULL>|<NULL>"};
        QTest::newRow("another record changed, then Update")
            << QStringList{"oak", "n"} << "Steekweoorden=theirs" << 2 << "SpdBtnWijzigen"
            << "" << QStringList{"1|mine|n|20240404_040404", "2|theirs||20300303_030303"};
        QTest::newRow("another record deleted, then Delete")
            << QStringList{"oak", "n"} << "delete" << 2 << "SpdBtnVerwijderRec"
            << "" << QStringList{};
    }
    void changedByAnotherConnection()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, change);
        QFETCH(int, record);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        TempDatabase db;
        db.insert({nullable(stored[0]), nullable(stored[1]), QStringLiteral("20200101_000000")});
        db.insert({QStringLiteral("other"), {}, {}});
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        FixedClock clock(at("2030-03-03T03:03:03")); // the other copy's stamp
        if (!message.isEmpty())
            program.boxes.expect(MessageBoxes::Kind::Message, message);

        qint64 otherRows = -1;
        bool closed = false;
        openMutate(program, 0, [&](Editor* e) {
            otherRows = other.change(record, change);
            clock.set(at("2024-04-04T04:04:04"));
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            press(e->findChild<QAbstractButton*>(button));
            closed = !e->isVisible();
        });
        QCOMPARE(otherRows, qint64(1));
        QVERIFY(closed);
        QCOMPARE(db.records(), after);
        QCOMPARE(KampelorivandraDatF1->Qry1->sqlLines(), QStringList{Statements::kFullTable});
        QCOMPARE(browser()->DBGrid1->model()->rowCount(), int(after.size()));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // The same with the other copy running as a process of its own.
    void changedByAnotherProcess_data()
    {
        QTest::addColumn<QStringList>("peer");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after"); // Id|Steekweoorden|Aantek
        QTest::newRow("updated, then Update") << QStringList{"update", "1", "theirs"} << "SpdBtnWijzigen"
                                              << kChangedOnUpdate << QStringList{"1|theirs|n"};
        QTest::newRow("updated, then Delete") << QStringList{"update", "1", "theirs"} << "SpdBtnVerwijderRec"
                                              << kChangedOnDelete << QStringList{"1|theirs|n"};
        QTest::newRow("deleted, then Update")
            << QStringList{"delete", "1"} << "SpdBtnWijzigen" << kChangedOnUpdate << QStringList{};
        QTest::newRow("deleted, then Delete")
            << QStringList{"delete", "1"} << "SpdBtnVerwijderRec" << kChangedOnDelete << QStringList{};
    }
    void changedByAnotherProcess()
    {
        QFETCH(QStringList, peer);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        ProgramFixture program(db);
        program.start();
        program.boxes.expect(MessageBoxes::Kind::Message, message);
        QString peerOutput;
        openMutate(program, 0, [&](Editor* e) {
            auto p = startPeer(db, peer);
            peerOutput = finish(*p);
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            press(e->findChild<QAbstractButton*>(button));
        });
        QCOMPARE(peerOutput, QStringLiteral("1"));
        QCOMPARE(db.records(QStringLiteral("Id, Steekweoorden, Aantek")), after);
        QCOMPARE(gridRows().size(), after.size());
        EDITOR_VERIFY_SCRIPT(program);
    }

    // While another process holds the write lock for a moment, Update waits for
    // it instead of reporting a locked database.
    void updateWaitsForAWriterInAnotherProcess()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("s")});
        db.insert({QStringLiteral("elm"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        auto peer = startPeer(db, {"hold", "2", "theirs"});
        QVERIFY(peer->waitForStarted());
        while (!peer->canReadLine())
            QVERIFY2(peer->waitForReadyRead(60000), "the peer never took the lock");
        QCOMPARE(peer->readLine().trimmed(), QByteArray("locked"));
        openMutate(program, 0, [](Editor* e) {
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            press(e->SpdBtnWijzigen);
        });
        QCOMPARE(finish(*peer), QString());
        QCOMPARE(db.records(QStringLiteral("Id, Steekweoorden, Aantek")), (QStringList{"1|mine|n", "2|theirs|n"}));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Several copies count one record's keywords up at once, each by reading it
    // and writing it one higher. Every attempt is either applied once or
    // reported, so the final count is exactly the number of applied updates.
    void manyWritersLoseNothing()
    {
        constexpr int kPeers = 3;
        constexpr int kPeerRounds = 20;
        constexpr int kEditorRounds = 10;
        TempDatabase db;
        db.insert({QStringLiteral("0"), QStringLiteral("n"), QStringLiteral("s")});
        ProgramFixture program(db);
        program.boxes.allow(MessageBoxes::Kind::Message, kChangedOnUpdate);
        program.start();

        std::vector<std::unique_ptr<QProcess>> peers;
        peers.reserve(kPeers);
        for (int i = 0; i < kPeers; ++i)
            peers.push_back(startPeer(db, {"bump", "1", QString::number(kPeerRounds)}));
        for (auto& p : peers)
            QVERIFY(p->waitForStarted());

        for (int i = 0; i < kEditorRounds; ++i) {
            openMutate(program, 0, [](Editor* e) {
                e->EdtSteekweoorden->setText(QString::number(e->EdtSteekweoorden->text().toLongLong() + 1));
                press(e->SpdBtnWijzigen);
            });
        }

        qint64 applied = 0;
        for (auto& p : peers) {
            const QString output = finish(*p);
            const QStringList counts = output.split(u' ');
            QVERIFY2(counts.size() == 2, qPrintable(output));
            QCOMPARE(counts[0].toInt() + counts[1].toInt(), kPeerRounds);
            applied += counts[0].toInt();
        }
        int reported = 0;
        for (const MessageBoxes::Box& box : program.boxes.boxes()) {
            QCOMPARE(box.text, kChangedOnUpdate);
            ++reported;
        }
        applied += kEditorRounds - reported;
        QCOMPARE(db.scalar(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1 WHERE Id=1")),
                 QString::number(applied));
        QVERIFY2(program.modal.problems().isEmpty(), qPrintable(program.modal.problems()));
    }
};

QTEST_MAIN(ConcurrencyTest)
#include "ConcurrencyTest.moc"
