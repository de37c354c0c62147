// Notes of megabytes in the real record editor opened from the browser window:
// the note arrives whole in the database whatever the user does while the
// notes field still loads it, and leaving the field and a double-click work on
// it meanwhile.

#include "tests/editor/EditorDriving.h"
#include "tests/support/LargeNote.h"
#include "tests/support/OpenRecorder.h"

#include <QDir>
#include <QTextBlock>

using namespace EditorDriving;

namespace {

// The note of record id, and its length in bytes.
QString storedNote(TempDatabase& db, int id)
{
    return db.scalar(QStringLiteral("SELECT Aantek FROM Kampelorivandra_tab1 WHERE Id=%1").arg(id));
}

qsizetype storedBytes(TempDatabase& db, int id)
{
    const QString bytes
        = TempDatabase::byKind(QStringLiteral("length(CAST(Aantek AS BLOB))"), QStringLiteral("octet_length(Aantek)"));
    return db.scalar(QStringLiteral("SELECT %1 FROM Kampelorivandra_tab1 WHERE Id=%2").arg(bytes).arg(id)).toLongLong();
}

// The grid row that shows record id.
int rowOf(int id)
{
    const QStringList rows = gridRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).startsWith(QString::number(id) + u'|'))
            return i;
    }
    return -1;
}

} // namespace

class LargeNotesTest : public ProgramTestCase {
    Q_OBJECT

private:
    // Mutate on the record with a note of megabytes MB; Update while the notes
    // field still loads the note, with the note untouched or after typing at
    // its very end. The capture holds the whole note, and the database gets
    // it byte for byte.
    static void updateWhileLoading(qsizetype megabytes, bool typeAtTheEnd)
    {
        const QString note = LargeNote::lines(megabytes << 20);
        TempDatabase db;
        db.insert({QStringLiteral("k"), note, QStringLiteral("20240101_000000")});
        ProgramFixture program(db);
        program.start();
        FixedClock clock(at("2024-02-03T04:05:06"));
        bool loading = false;
        openMutate(program, 0, [&](Editor* e) {
            loading = e->RdtAantek->isLoading();
            if (typeAtTheEnd) {
                e->RdtAantek->setFocus();
                QTest::keyClick(e->RdtAantek, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(e->RdtAantek, QStringLiteral("!"));
            }
            press(e->SpdBtnWijzigen);
        });
        QVERIFY(loading);
        const QString expected = typeAtTheEnd ? note + u'!' : note;
        QVERIFY(column(FieldTable::kNewValue).at(2) == expected);
        QVERIFY(storedNote(db, 1) == expected);
        QCOMPARE(storedBytes(db, 1), expected.toUtf8().size());
        QCOMPARE(db.scalar(QStringLiteral("SELECT Stamp FROM Kampelorivandra_tab1")),
                 QStringLiteral("20240203_040506"));
        EDITOR_VERIFY_SCRIPT(program);
    }

private slots:
    void wholeNoteSurvivesUpdate_data()
    {
        QTest::addColumn<qsizetype>("megabytes");
        QTest::addColumn<bool>("typeAtTheEnd");
        QTest::newRow("1 MB, untouched") << qsizetype(1) << false;
        QTest::newRow("5 MB, untouched") << qsizetype(5) << false;
        QTest::newRow("1 MB, typed at its end") << qsizetype(1) << true;
        QTest::newRow("5 MB, typed at its end") << qsizetype(5) << true;
    }
    void wholeNoteSurvivesUpdate()
    {
        QFETCH(qsizetype, megabytes);
        QFETCH(bool, typeAtTheEnd);
        updateWhileLoading(megabytes, typeAtTheEnd);
    }

    void fiftyMegabyteNoteSurvivesUpdate() { updateWhileLoading(50, false); }

    // An action on the editor while the notes field still loads a note of a
    // megabyte, then Mutate on another record: each record ends as after a
    // finished load, and the second record's note is its own.
    void actionWhileLoadingThenAnotherRecord_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("firstRecord"); // after the action: kept, changed or gone
        QTest::newRow("Update") << "Update"
                                << "changed";
        QTest::newRow("Delete") << "Delete"
                                << "gone";
        QTest::newRow("Cancel") << "Cancel"
                                << "kept";
        QTest::newRow("closing the window") << "close"
                                            << "kept";
    }
    void actionWhileLoadingThenAnotherRecord()
    {
        QFETCH(QString, action);
        QFETCH(QString, firstRecord);
        const QString big = LargeNote::lines(1 << 20);
        const QString small = QStringLiteral("kort\r\n\"G:\\b.pdf\"");
        TempDatabase db;
        db.insert({QStringLiteral("k1"), big, QStringLiteral("s1")});
        db.insert({QStringLiteral("k2"), small, QStringLiteral("s2")});
        ProgramFixture program(db);
        program.start();
        FixedClock clock(at("2024-02-03T04:05:06"));
        if (action == QLatin1String("Delete"))
            answerDelete(program, true);
        // Closing by the frame with typing asks first; Yes closes as Cancel does.
        if (action == QLatin1String("close"))
            program.boxes.expectQuestionContaining(QStringLiteral("Discard your changes to record 1?"), true);
        bool loading = false;
        openMutate(program, rowOf(1), [&](Editor* e) {
            loading = e->RdtAantek->isLoading();
            e->EdtSteekweoorden->setText(QStringLiteral("k1b"));
            if (action == QLatin1String("Update"))
                press(e->SpdBtnWijzigen);
            else if (action == QLatin1String("Delete"))
                press(e->SpdBtnVerwijderRec);
            else if (action == QLatin1String("Cancel"))
                press(e->BitBtnCancel);
            else
                e->close();
        });
        QVERIFY(loading);

        QString shown;
        QString shownLater;
        openMutate(program, rowOf(2), [&](Editor* e) {
            shown = e->RdtAantek->text();
            QTest::qWait(100); // parts of the first note would be appended meanwhile
            shownLater = e->RdtAantek->text();
            e->EdtSteekweoorden->setText(QStringLiteral("k2b"));
            press(e->SpdBtnWijzigen);
        });
        QCOMPARE(shown, small);
        QCOMPARE(shownLater, small);
        QCOMPARE(storedNote(db, 2), small);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Steekweoorden FROM Kampelorivandra_tab1 WHERE Id=2")),
                 QStringLiteral("k2b"));

        const QString count = db.scalar(QStringLiteral("SELECT count(*) FROM Kampelorivandra_tab1 WHERE Id=1"));
        QCOMPARE(count, firstRecord == QLatin1String("gone") ? QStringLiteral("0") : QStringLiteral("1"));
        if (firstRecord != QLatin1String("gone")) {
            QVERIFY(storedNote(db, 1) == big);
            QCOMPARE(
                db.scalar(QStringLiteral("SELECT Steekweoorden || '|' || Stamp FROM Kampelorivandra_tab1 WHERE Id=1")),
                firstRecord == QLatin1String("changed") ? QStringLiteral("k1b|20240203_040506")
                                                        : QStringLiteral("k1|s1"));
        }
        EDITOR_VERIFY_SCRIPT(program);
    }

    // Cancel while a note of a megabyte loads, then New: the notes field is
    // empty and stays empty, and the new record gets what is typed.
    void newAfterCancelWhileLoading()
    {
        TempDatabase db;
        db.insert({QStringLiteral("k1"), LargeNote::lines(1 << 20), QStringLiteral("s1")});
        ProgramFixture program(db);
        program.start();
        bool loading = false;
        openMutate(program, 0, [&](Editor* e) {
            loading = e->RdtAantek->isLoading();
            press(e->BitBtnCancel);
        });
        QVERIFY(loading);
        QString shown = QStringLiteral("not read");
        QString shownLater = QStringLiteral("not read");
        openNew(program, [&](Editor* e) {
            shown = e->RdtAantek->text();
            QTest::qWait(100);
            shownLater = e->RdtAantek->toPlainText();
            type(e, QStringLiteral("nieuw"), QStringLiteral("n"));
            press(e->SpdBtnNieuwRec);
        });
        QCOMPARE(shown, QString());
        QCOMPARE(shownLater, QString());
        QCOMPARE(storedNote(db, 2), QStringLiteral("n"));
        EDITOR_VERIFY_SCRIPT(program);
    }

    // While the notes field still loads a note of 5 MB with quoted paths at its
    // start and end: a double-click on the second line takes that line (which
    // names no document that is there, as the message says), and leaving the
    // field strips both quoted lines; Update stores the result.
    void linksWhileLoading()
    {
        const QString part = LargeNote::lines(5 << 20);
        const QString note = QStringLiteral("\"G:\\start.pdf\"\r\n") + part + QStringLiteral("\"G:\\eind.pdf\"");
        TempDatabase db;
        db.insert({QStringLiteral("k"), note, QStringLiteral("s")});
        ProgramFixture program(db);
        program.start();
        OpenRecorder opened;
        const QString second = part.left(part.indexOf(u'\r'));
        program.boxes.expect(MessageBoxes::Kind::Message,
                             QStringLiteral("\"%1\" is not there: there is no file or folder \"%2/%1\". Nothing was "
                                            "opened. Correct the name on this line, or put the document there.")
                                 .arg(second, QDir::currentPath()));
        bool loadingAfterDoubleClick = false;
        QString afterLeaving;
        openMutate(program, 0, [&](Editor* e) {
            e->show();
            e->activateWindow();
            NotesField* notes = e->RdtAantek;
            QTextCursor c(notes->document()->findBlockByNumber(1));
            notes->setTextCursor(c);
            QTest::mouseDClick(notes->viewport(), Qt::LeftButton, Qt::NoModifier,
                               notes->cursorRect(c).center() + QPoint(2, 0));
            loadingAfterDoubleClick = notes->isLoading();
            notes->setFocus();
            e->EdtStamp->setFocus(); // leaves the notes
            afterLeaving = notes->text();
            press(e->SpdBtnWijzigen);
        });
        QCOMPARE(opened.calls.size(), size_t(0));
        QVERIFY(loadingAfterDoubleClick);
        const QString expected = QStringLiteral("G:\\start.pdf\r\n") + part + QStringLiteral("G:\\eind.pdf");
        QVERIFY(afterLeaving == expected);
        QVERIFY(storedNote(db, 1) == expected);
        EDITOR_VERIFY_SCRIPT(program);
    }
};

QTEST_MAIN(LargeNotesTest)
#include "LargeNotesTest.moc"
