// What a line of the notes would open, looked at before it is opened:
// direction controls that disguise a name, programs, launchers and unusual
// kinds of links.

#include "editor/LinkCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each private slot is a QtTest test run by QTEST_MAIN. initTestCase runs once first and fills
// dir_, which question resolves lines against.
class LinkCheckTest : public QObject {
    Q_OBJECT

private:
    // dir_ lives for the whole run, and its files go with the test object.
    QTemporaryDir dir_;

    // Writes a file of the folder with contents, executable or not.
    void write(const QString& name, const QByteArray& contents, bool executable)
    {
        QFile f(dir_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();
        // Owner read and write are always set. executable adds run rights for owner, group and
        // others.
        QFileDevice::Permissions p = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable)
            p |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        QVERIFY(f.setPermissions(p));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        write(QStringLiteral("script.sh"), "#!/bin/sh\necho hello\n", true);
        // The literal is split so the hex escape doesn't take in the hex letters that follow it.
        write(QStringLiteral("program"),
              QByteArray("\x7F"
                         "ELF\x02\x01\x01",
                         7),
              true);
        write(QStringLiteral("report.pdf"), "%PDF-1.4\n", true); // a document that merely may be run
        write(QStringLiteral("notes.txt"), "text\n", false);
        // The launcher is written twice, differing only in letter case, so the kind can be checked
        // case-insensitively.
        write(QStringLiteral("start.desktop"), "[Desktop Entry]\nExec=sh\n", false);
        write(QStringLiteral("START.DESKTOP"), "[Desktop Entry]\nExec=sh\n", false);
    }

    void directionControls_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("controls");
        // controls lists each control once, as a U+ code, separated by a comma and a space, in
        // order of first appearance. It is empty when the line has none.
        QTest::newRow("plain path") << "G:\\Facturen\\factuur_hs.pdf"
                                    << "";
        QTest::newRow("right-to-left override") << QStringLiteral("/docs/factuur_\u202Efdp.sh") << "U+202E";
        QTest::newRow("left-to-right override") << QStringLiteral("a\u202Db") << "U+202D";
        QTest::newRow("isolates") << QStringLiteral("a\u2066b\u2069c") << "U+2066, U+2069";
        QTest::newRow("marks") << QStringLiteral("\u200Fa\u200E\u061C") << "U+200F, U+200E, U+061C";
        QTest::newRow("named once however often") << QStringLiteral("\u202Ea\u202E") << "U+202E";
        // Letters written right to left aren't controls and aren't named.
        QTest::newRow("right-to-left letters themselves are fine") << QStringLiteral("مستند.pdf") << "";
    }
    void directionControls()
    {
        QFETCH(QString, line);
        QFETCH(QString, controls);
        QCOMPARE(LinkCheck::directionControls(line), controls);
    }

    void question_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("asks"); // what the question names; empty when none is asked
        QTest::newRow("web link") << "https://example.org/doc"
                                  << "";
        QTest::newRow("plain web link") << "http://example.org/doc"
                                        << "";
        QTest::newRow("mail") << "mailto:someone@example.org"
                              << "";
        QTest::newRow("document") << "notes.txt"
                                  << "";
        // Run rights alone don't raise a question. report.pdf is executable yet asks nothing,
        // while script.sh and program do.
        QTest::newRow("executable document") << "report.pdf"
                                             << "";
        QTest::newRow("folder") << "."
                                << "";
        QTest::newRow("missing file") << "nowhere.pdf"
                                      << "";
        QTest::newRow("empty line") << ""
                                    << "";
        QTest::newRow("script") << "script.sh"
                                << "/script.sh";
        // The enclosing quotes are dropped before the file is looked up.
        QTest::newRow("quoted script") << "\"script.sh\""
                                       << "/script.sh";
        QTest::newRow("compiled program") << "program"
                                          << "/program";
        QTest::newRow("launcher") << "start.desktop"
                                  << "/start.desktop";
        QTest::newRow("launcher in capitals") << "START.DESKTOP"
                                              << "/START.DESKTOP";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "javascript:alert(1)";
        // The question shows the link as the opener would receive it, with its angle brackets
        // percent-encoded.
        QTest::newRow("data, as the opener gets it") << "data:text/html,<b>x</b>"
                                                     << "data:text/html,%3Cb%3Ex%3C/b%3E";
        QTest::newRow("file share") << "smb://server/share/a.exe"
                                    << "smb://server/share/a.exe";
    }
    void question()
    {
        QFETCH(QString, line);
        QFETCH(QString, asks);
        // Lines without a scheme are looked up in dir_.
        const QString q = LinkCheck::question(line, dir_.path());
        if (asks.isEmpty()) {
            QCOMPARE(q, QString());
        } else {
            // A leading slash marks a name inside dir_, so the expected text is the folder path
            // joined to it. Other expectations are searched for as they stand.
            QVERIFY2(q.contains(asks.startsWith(u'/') ? dir_.path() + asks : asks), qPrintable(q));
            QVERIFY(q.endsWith(u'?'));
        }
    }
};

QTEST_MAIN(LinkCheckTest)
#include "LinkCheckTest.moc"
