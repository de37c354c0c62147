// Several copies of the program on one database file: a second data module in
// this process, and the program's data code running as other processes. Update
// and Delete must report a record that another copy changed or deleted since the
// editor read it, lose nothing the other copy wrote nor what the user typed,
// and wait for a copy that holds the file's write lock for a moment instead of
// failing.

#include "tests/editor/EditorDriving.h"

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "session/RecordSession.h"
#include "statements/FullTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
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
        RecordSession::Result result;
        if (change == QLatin1String("delete")) {
            result = session_.remove();
        } else {
            RecordSession::Texts texts = session_.oldTexts();
            const QString field = change.section(u'=', 0, 0);
            const QString value = change.section(u'=', 1);
            if (field == QLatin1String("Steekweoorden"))
                texts.keywords = value;
            else if (field == QLatin1String("Aantek"))
                texts.notes = value;
            result = session_.update(texts, Clock::timeStamp(Clock::now()));
        }
        return result.outcome == RecordSession::Outcome::Written ? 1 : 0;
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
    // editor's Update or Delete follows. When the record changed meanwhile,
    // the message says what the other user did, the grid shows the table as it
    // now is on that record, and the editor stays open with what the user
    // typed, until Cancel discards it.
    void changedByAnotherConnection_data()
    {
        QTest::addColumn<QStringList>("stored"); // keywords, notes of record 1; "<NULL>" for NULL
        QTest::addColumn<QString>("change");     // by the other copy: "Field=value", "delete" or ""
        QTest::addColumn<int>("record");         // the record it changes
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");   // empty when the editor's change goes through
        QTest::addColumn<QString>("details");   // what the message's details begin with
        QTest::addColumn<QStringList>("after"); // Id|Steekweoorden|Aantek|Stamp
        QTest::addColumn<QString>("current");   // the Id of the grid's current row afterwards
        const QString changed = QStringLiteral("Another user changed %1 of this record after you opened it.");
        QTest::newRow("keywords changed, then Update")
            << QStringList{"oak", "n"} << "Steekweoorden=theirs" << 1 << "SpdBtnWijzigen" << kChangedOnUpdate
            << changed.arg("Steekweoorden and Stamp")
            << QStringList{"1|theirs|n|20300303_030303", "2|other|<NULL>|<NULL>"} << "1";
        QTest::newRow("only the stamp changed, then Update")
            << QStringList{"oak", "n"} << "Steekweoorden=oak" << 1 << "SpdBtnWijzigen" << kChangedOnUpdate
            << changed.arg("Stamp") << QStringList{"1|oak|n|20300303_030303", "2|other|<NULL>|<NULL>"} << "1";
        QTest::newRow("notes changed, then Delete")
            << QStringList{"oak", "n"} << "Aantek=theirs" << 1 << "SpdBtnVerwijderRec" << kChangedOnDelete
            << changed.arg("Aantek and Stamp") << QStringList{"1|oak|theirs|20300303_030303", "2|other|<NULL>|<NULL>"}
            << "1";
        QTest::newRow("notes filled where they were NULL, then Update")
            << QStringList{"oak", "<NULL>"} << "Aantek=theirs" << 1 << "SpdBtnWijzigen" << kChangedOnUpdate
            << changed.arg("Aantek and Stamp") << QStringList{"1|oak|theirs|20300303_030303", "2|other|<NULL>|<NULL>"}
            << "1";
        QTest::newRow("deleted, then Update")
            << QStringList{"oak", "n"} << "delete" << 1 << "SpdBtnWijzigen" << kChangedOnUpdate
            << "Another user deleted this record after you opened it." << QStringList{"2|other|<NULL>|<NULL>"} << "2";
        QTest::newRow("deleted, then Delete")
            << QStringList{"oak", "n"} << "delete" << 1 << "SpdBtnVerwijderRec" << kChangedOnDelete
            << "Another user deleted this record already." << QStringList{"2|other|<NULL>|<NULL>"} << "2";
        QTest::newRow("another record changed, then Update")
            << QStringList{"oak", "n"} << "Steekweoorden=theirs" << 2 << "SpdBtnWijzigen"
            << ""
            << "" << QStringList{"1|mine|n|20240404_040404", "2|theirs||20300303_030303"} << "1";
        QTest::newRow("another record deleted, then Delete")
            << QStringList{"oak", "n"} << "delete" << 2 << "SpdBtnVerwijderRec"
            << ""
            << "" << QStringList{} << "";
    }
    void changedByAnotherConnection()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, change);
        QFETCH(int, record);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QFETCH(QStringList, after);
        QFETCH(QString, current);
        TempDatabase db;
        db.insert({nullable(stored[0]), nullable(stored[1]), QStringLiteral("20200101_000000")});
        db.insert({QStringLiteral("other"), {}, {}});
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        FixedClock clock(at("2030-03-03T03:03:03")); // the other copy's stamp
        if (button == QLatin1String("SpdBtnVerwijderRec"))
            answerDelete(program, true);
        if (!message.isEmpty())
            program.boxes.expect(MessageBoxes::Kind::Message, message);

        qint64 otherRows = -1;
        bool keptOpen = false;
        QString typed;
        QString currentWhileOpen;
        openMutate(program, 0, [&](Editor* e) {
            otherRows = other.change(record, change);
            clock.set(at("2024-04-04T04:04:04"));
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            press(e->findChild<QAbstractButton*>(button));
            keptOpen = e->isVisible();
            typed = e->EdtSteekweoorden->text();
            currentWhileOpen = currentGridId();
            if (keptOpen)
                press(e->BitBtnCancel);
        });
        QCOMPARE(otherRows, qint64(1));
        QCOMPARE(keptOpen, !message.isEmpty());
        QCOMPARE(typed, QStringLiteral("mine"));
        if (!message.isEmpty()) {
            QVERIFY2(program.boxes.boxes().back().details.startsWith(details),
                     qPrintable(program.boxes.boxes().back().details));
            QCOMPARE(currentWhileOpen, current);
        }
        QCOMPARE(db.records(), after);
        QCOMPARE(KampelorivandraDatF1->Qry1->sqlLines(), QStringList{Statements::kFullTable});
        QCOMPARE(browser()->DBGrid1->model()->rowCount(), int(after.size()));
        QCOMPARE(currentGridId(), current);
        EDITOR_VERIFY_SCRIPT(program);
    }

    // After the message the editor holds what the user typed and, in the
    // fields the user left alone, what the other user stored; the old values
    // are the record as stored now, and each field the other user changed is
    // marked with what it holds now. A second Update then stores what the
    // editor shows, field by field as the user decided, guarded against the
    // values just read.
    void aSecondUpdateStoresWhatTheEditorShows_data()
    {
        QTest::addColumn<QString>("notes");     // what the user leaves in the notes after the message
        QTest::addColumn<QStringList>("after"); // Id|Steekweoorden|Aantek|Stamp
        QTest::newRow("the user's own notes over theirs")
            << "n" << QStringList{"1|other|<NULL>|<NULL>", "2|mine|n|20240404_040405"};
        QTest::newRow("their notes taken over")
            << "theirs" << QStringList{"1|other|<NULL>|<NULL>", "2|mine|theirs|20240404_040405"};
    }
    void aSecondUpdateStoresWhatTheEditorShows()
    {
        QFETCH(QString, notes);
        QFETCH(QStringList, after);
        TempDatabase db;
        db.insert({QStringLiteral("other"), {}, {}});
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        FixedClock clock(at("2030-03-03T03:03:03"));
        program.boxes.expect(MessageBoxes::Kind::Message, kChangedOnUpdate);
        QStringList controls;
        QStringList oldValues;
        QString notesTip;
        QString keywordsTip;
        QString stampTip;
        bool notesColoured = false;
        bool keywordsColoured = true;
        openMutate(program, 1, [&](Editor* e) {
            QCOMPARE(other.change(2, QStringLiteral("Aantek=theirs")), qint64(1));
            clock.set(at("2024-04-04T04:04:04"));
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            const QColor plain = e->EdtSteekweoorden->palette().color(QPalette::Base);
            press(e->SpdBtnWijzigen);
            controls = QStringList{e->EdtId->text(), e->EdtSteekweoorden->text(), e->RdtAantek->text()};
            oldValues = column(FieldTable::kOldValue);
            notesTip = e->RdtAantek->toolTip();
            keywordsTip = e->EdtSteekweoorden->toolTip();
            stampTip = e->EdtStamp->toolTip();
            notesColoured = e->RdtAantek->palette().color(QPalette::Base) != plain;
            keywordsColoured = e->EdtSteekweoorden->palette().color(QPalette::Base) != plain;
            e->RdtAantek->setText(notes);
            clock.set(at("2024-04-04T04:04:05"));
            press(e->SpdBtnWijzigen);
        });
        QCOMPARE(controls, (QStringList{"2", "mine", "theirs"}));
        QCOMPARE(oldValues, (QStringList{"2", "oak", "theirs", "20300303_030303"}));
        QVERIFY2(notesTip.contains(QStringLiteral("Stored now:<br><b>theirs</b>")), qPrintable(notesTip));
        QVERIFY2(stampTip.contains(QStringLiteral("20300303_030303")), qPrintable(stampTip));
        QCOMPARE(keywordsTip, QString());
        QVERIFY(notesColoured);
        QVERIFY(!keywordsColoured);
        QCOMPARE(db.records(), after);
        QCOMPARE(currentGridId(), QStringLiteral("2"));

        // The marks belong to that one conflict: the next opening shows none.
        openMutate(program, 1, [&](Editor* e) {
            notesTip = e->RdtAantek->toolTip();
            press(e->BitBtnCancel);
        });
        QCOMPARE(notesTip, QString());
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Another user changes one field while this user changes another: after
    // the message and a second Update both changes are stored, and the
    // message names which field shows whose change.
    void neitherUsersChangeIsLost_data()
    {
        QTest::addColumn<QString>("theirs"); // the other user's change, "Field=value"
        QTest::addColumn<QString>("field");  // the field this user types "mine" into
        QTest::addColumn<QString>("groups"); // what the message's details say of the fields
        QTest::addColumn<QString>("after");  // Id|Steekweoorden|Aantek|Stamp
        QTest::newRow("they the keywords, you the notes")
            << "Steekweoorden=theirs"
            << "RdtAantek"
            << "The editor now shows their Steekweoorden and Stamp. Your changes to Aantek are kept."
            << "1|theirs|mine|20240404_040405";
        QTest::newRow("they the notes, you the keywords")
            << "Aantek=theirs"
            << "EdtSteekweoorden"
            << "The editor now shows their Aantek and Stamp. Your changes to Steekweoorden are kept."
            << "1|mine|theirs|20240404_040405";
    }
    void neitherUsersChangeIsLost()
    {
        QFETCH(QString, theirs);
        QFETCH(QString, field);
        QFETCH(QString, groups);
        QFETCH(QString, after);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        FixedClock clock(at("2030-03-03T03:03:03"));
        program.boxes.expect(MessageBoxes::Kind::Message, kChangedOnUpdate);
        openMutate(program, 0, [&](Editor* e) {
            QCOMPARE(other.change(1, theirs), qint64(1));
            clock.set(at("2024-04-04T04:04:04"));
            auto* typed = e->findChild<QWidget*>(field);
            if (auto* line = qobject_cast<QLineEdit*>(typed))
                line->setText(QStringLiteral("mine"));
            else
                qobject_cast<NotesField*>(typed)->setText(QStringLiteral("mine"));
            press(e->SpdBtnWijzigen);
            clock.set(at("2024-04-04T04:04:05"));
            press(e->SpdBtnWijzigen);
        });
        QCOMPARE(db.records(), QStringList{after});
        QVERIFY2(program.boxes.boxes().back().details.contains(groups),
                 qPrintable(program.boxes.boxes().back().details));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // A field that both users changed keeps the typing and is listed in the
    // strip beside the fields, with what is stored now, reached by its key and
    // named for assistive tools; Keep mine and Take theirs, pressed from the
    // keyboard, decide what the second Update stores, and either can be
    // undone by the other.
    void aFieldBothChangedIsSettledInTheStrip_data()
    {
        QTest::addColumn<QStringList>("choices"); // "keep" or "take", in order
        QTest::addColumn<QString>("shown");       // what the keywords show after the choices
        QTest::newRow("no choice keeps mine") << QStringList{} << "mine";
        QTest::newRow("take theirs") << QStringList{"take"} << "theirs";
        QTest::newRow("take theirs, then keep mine") << QStringList{"take", "keep"} << "mine";
        QTest::newRow("keep mine, then take theirs twice") << QStringList{"keep", "take", "take"} << "theirs";
    }
    void aFieldBothChangedIsSettledInTheStrip()
    {
        QFETCH(QStringList, choices);
        QFETCH(QString, shown);
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        FixedClock clock(at("2030-03-03T03:03:03"));
        program.boxes.expect(MessageBoxes::Kind::Message, kChangedOnUpdate);
        bool hiddenBefore = false;
        bool stripShown = false;
        bool notesRowShown = true;
        QString label;
        QStringList names;
        QString focusAfterKey;
        QString focusAfterTab;
        QString keywordsAfter;
        QString stripTip;
        openMutate(program, 0, [&](Editor* e) {
            hiddenBefore = e->ConflictStrip->isHidden();
            QCOMPARE(other.change(1, QStringLiteral("Steekweoorden=theirs")), qint64(1));
            clock.set(at("2024-04-04T04:04:04"));
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            e->RdtAantek->setText(QStringLiteral("my notes"));
            press(e->SpdBtnWijzigen);
            stripShown = e->ConflictStrip->isVisible() && e->KeywordsConflict.frame->isVisible();
            notesRowShown = e->NotesConflict.frame->isVisible();
            label = e->KeywordsConflict.label->text();
            names = QStringList{e->ConflictStrip->accessibleName(), e->KeywordsConflict.keepMine->accessibleName(),
                                e->KeywordsConflict.takeTheirs->accessibleName()};
            stripTip = e->ConflictStrip->toolTip();
            e->EdtSteekweoorden->setFocus();
            QTest::keyClick(e->EdtSteekweoorden, Qt::Key_F6);
            focusAfterKey = QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            focusAfterTab = QApplication::focusWidget()->objectName();
            for (const QString& choice : choices) {
                QPushButton* button
                    = choice == QLatin1String("keep") ? e->KeywordsConflict.keepMine : e->KeywordsConflict.takeTheirs;
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
            }
            keywordsAfter = e->EdtSteekweoorden->text();
            clock.set(at("2024-04-04T04:04:05"));
            press(e->SpdBtnWijzigen);
        });
        QVERIFY(hiddenBefore);
        QVERIFY(stripShown);
        QVERIFY(!notesRowShown);
        QCOMPARE(label, QStringLiteral("Steekweoorden, stored now: \u201ctheirs\u201d"));
        QCOMPARE(names,
                 (QStringList{"Fields you and another user both changed", "Keep mine: Steekweoorden",
                              "Take theirs: Steekweoorden"}));
        QVERIFY2(stripTip.endsWith(QStringLiteral("(F6)")), qPrintable(stripTip));
        QCOMPARE(focusAfterKey, QStringLiteral("BtnKeepMineSteekweoorden"));
        QCOMPARE(focusAfterTab, QStringLiteral("BtnTakeTheirsSteekweoorden"));
        QCOMPARE(keywordsAfter, shown);
        QCOMPARE(db.records(), QStringList{"1|" + shown + "|my notes|20240404_040405"});
        const QString details = program.boxes.boxes().back().details;
        QVERIFY2(details.contains(QStringLiteral("The editor now shows their Stamp. Your changes to Aantek are kept. "
                                                 "You both changed Steekweoorden: your typing is kept")),
                 qPrintable(details));

        // The strip belongs to that one conflict: the next opening shows none.
        openMutate(program, 0, [&](Editor* e) {
            hiddenBefore = e->ConflictStrip->isHidden();
            press(e->BitBtnCancel);
        });
        QVERIFY(hiddenBefore);
        EDITOR_VERIFY_SCRIPT(program);
    }

    // The other user changed the record once more before the second Update:
    // that is reported in turn, never overwritten.
    void aSecondUpdateIsGuardedAgainstTheValuesJustRead()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        FixedClock clock(at("2030-03-03T03:03:03"));
        program.boxes.expect(MessageBoxes::Kind::Message, kChangedOnUpdate);
        program.boxes.expect(MessageBoxes::Kind::Message, kChangedOnUpdate);
        openMutate(program, 0, [&](Editor* e) {
            QCOMPARE(other.change(1, QStringLiteral("Aantek=first")), qint64(1));
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            press(e->SpdBtnWijzigen);
            clock.set(at("2030-03-03T03:03:04"));
            QCOMPARE(other.change(1, QStringLiteral("Steekweoorden=second")), qint64(1));
            press(e->SpdBtnWijzigen);
            QVERIFY(e->isVisible());
            QVERIFY(e->EdtSteekweoorden->toolTip().contains(QStringLiteral("second")));
            clock.set(at("2030-03-03T03:03:05"));
            press(e->SpdBtnWijzigen);
        });
        QVERIFY(program.boxes.boxes().back().details.startsWith(
            QStringLiteral("Another user changed Steekweoorden and Stamp of this record")));
        QCOMPARE(db.records(), QStringList{"1|mine|first|20300303_030305"});
        EDITOR_VERIFY_SCRIPT(program);
    }

    // A field that holds bytes the editor cannot show (a lone CR) and that the
    // user leaves alone keeps them also through a conflict and a second Update.
    void aFieldLeftAloneKeepsItsBytesThroughAConflict()
    {
        TempDatabase db;
        db.exec(TempDatabase::byKind(
            QStringLiteral("INSERT INTO Kampelorivandra_tab1 VALUES (1, 'oak', 'a' || char(13) || 'b', 's')"),
            QStringLiteral("INSERT INTO Kampelorivandra_tab1 VALUES (1, 'oak', 'a' || chr(13) || 'b', 's')")));
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        program.boxes.expect(MessageBoxes::Kind::Message, kChangedOnUpdate);
        openMutate(program, 0, [&](Editor* e) {
            QCOMPARE(other.change(1, QStringLiteral("Steekweoorden=theirs")), qint64(1));
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            press(e->SpdBtnWijzigen);
            press(e->SpdBtnWijzigen);
        });
        QCOMPARE(db.scalar(QStringLiteral("SELECT Steekweoorden || ' ' || %1 FROM Kampelorivandra_tab1")
                               .arg(db.hexOf(QStringLiteral("Aantek")))),
                 QStringLiteral("mine 610D62"));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // A record that another user deleted stays deleted: Update and Delete
    // say that it no longer exists and write nothing, Insert stores what the
    // editor shows as a new record, on which the grid then stands.
    void aRecordDeletedMeanwhileKeepsWhatWasTyped()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        db.insert({QStringLiteral("other"), {}, {}});
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        FixedClock clock(at("2024-04-04T04:04:04"));
        const QString gone = QStringLiteral("This record no longer exists: another user deleted it, so nothing was "
                                            "written.\rInsert stores what the editor shows as a new record; Cancel "
                                            "discards it.");
        program.boxes.expect(MessageBoxes::Kind::Message, kChangedOnUpdate);
        program.boxes.expect(MessageBoxes::Kind::Message, gone);
        program.boxes.expect(MessageBoxes::Kind::Message, gone);
        QStringList controls;
        bool open = false;
        openMutate(program, 0, [&](Editor* e) {
            QCOMPARE(other.change(1, QStringLiteral("delete")), qint64(1));
            type(e, QStringLiteral("mine"), QStringLiteral("my notes"));
            press(e->SpdBtnWijzigen);
            press(e->SpdBtnWijzigen);
            press(e->SpdBtnVerwijderRec); // no question: there is nothing left to delete
            open = e->isVisible();
            controls = QStringList{e->EdtSteekweoorden->text(), e->RdtAantek->text()};
            press(e->SpdBtnNieuwRec);
        });
        QVERIFY(open);
        QCOMPARE(controls, (QStringList{"mine", "my notes"}));
        QVERIFY(program.boxes.boxes().front().details.startsWith(
            QStringLiteral("Another user deleted this record after you opened it.")));
        QCOMPARE(db.records(), (QStringList{"2|other|<NULL>|<NULL>", "3|mine|my notes|20240404_040404"}));
        QCOMPARE(currentGridId(), QStringLiteral("3"));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Delete found the record changed: it was not deleted; Delete again,
    // answered Yes to the question naming it as stored now, deletes it.
    void aSecondDeleteDeletesTheRecordAsStoredNow()
    {
        TempDatabase db;
        db.insert({QStringLiteral("oak"), QStringLiteral("n"), QStringLiteral("20200101_000000")});
        db.insert({QStringLiteral("other"), {}, {}});
        ProgramFixture program(db);
        program.start();
        SecondCopy other(db);
        program.boxes.expectQuestion(QStringLiteral("Delete record 1, \"oak\"?\rIt cannot be brought back."), true);
        program.boxes.expect(MessageBoxes::Kind::Message, kChangedOnDelete);
        program.boxes.expectQuestion(QStringLiteral("Delete record 1, \"theirs\"?\rIt cannot be brought back."), true);
        bool open = false;
        openMutate(program, 0, [&](Editor* e) {
            QCOMPARE(other.change(1, QStringLiteral("Steekweoorden=theirs")), qint64(1));
            press(e->SpdBtnVerwijderRec);
            open = e->isVisible();
            press(e->SpdBtnVerwijderRec);
        });
        QVERIFY(open);
        QVERIFY(program.boxes.boxes()[1].details.endsWith(QStringLiteral(
            "The record was not deleted: Delete again deletes it as it is stored now, Cancel keeps it.")));
        QCOMPARE(db.records(), QStringList{"2|other|<NULL>|<NULL>"});
        QCOMPARE(currentGridId(), QStringLiteral("2"));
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
        if (button == QLatin1String("SpdBtnVerwijderRec"))
            answerDelete(program, true);
        program.boxes.expect(MessageBoxes::Kind::Message, message);
        QString peerOutput;
        bool keptOpen = false;
        openMutate(program, 0, [&](Editor* e) {
            auto p = startPeer(db, peer);
            peerOutput = finish(*p);
            e->EdtSteekweoorden->setText(QStringLiteral("mine"));
            press(e->findChild<QAbstractButton*>(button));
            keptOpen = e->isVisible();
            press(e->BitBtnCancel);
        });
        QCOMPARE(peerOutput, QStringLiteral("1"));
        QVERIFY(keptOpen);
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
                if (e->isVisible())
                    press(e->BitBtnCancel); // reported: the count read is out of date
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
