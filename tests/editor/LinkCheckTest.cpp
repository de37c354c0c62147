// What a line of the notes would open, looked at before it is opened:
// direction controls that disguise a name, files that are no documents
// (judged by what they are, past links and names) and unusual kinds of links.

#include "editor/LinkCheck.h"
#include "tests/editor/FileKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// LinkCheck's two checks are run here as plain functions, with no editor around them:
// directionControls lists the direction control characters found in a line, and question gives the
// text to ask before opening what a line names, or an empty string when nothing needs asking.
class LinkCheckTest : public QObject {
    Q_OBJECT

private:
    // Holds the files FileKinds::make lays out; it lives as long as the test object, so every data
    // row of question looks at the same files.
    QTemporaryDir dir_;
    // Made canonical in initTestCase so that expected paths built from base_ plus a file name
    // match, as plain text, the fully resolved paths that the questions name.
    QString base_; // the folder of the files, every link on its way followed

private slots:
    void initTestCase()
    {
        // Without a usable temporary folder no row means anything, so the whole case stops here.
        QVERIFY(dir_.isValid());
        // canonicalFilePath resolves any link in the temporary folder's own path, so base_ is
        // written the same way as the paths that question reports after following links.
        base_ = QFileInfo(dir_.path()).canonicalFilePath();
        // Makes, in base_, the files that the question rows name by file name; if this fails,
        // every later row would fail for the wrong reason.
        QVERIFY(FileKinds::make(QDir(base_)));
    }

    void directionControls_data()
    {
        // controls is the exact expected result: each control as U+ and four hex digits, in order
        // of first appearance, joined by a comma and a space, and empty when there is none.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("controls");
        QTest::newRow("plain path") << "G:\\Facturen\\factuur_hs.pdf"
                                    << "";
        // The override flips the text after it, so on screen this name can look as if it ends in
        // .pdf while the file really ends in .sh.
        QTest::newRow("right-to-left override") << QStringLiteral("/docs/factuur_\u202Efdp.sh") << "U+202E";
        QTest::newRow("left-to-right override") << QStringLiteral("a\u202Db") << "U+202D";
        QTest::newRow("isolates") << QStringLiteral("a\u2066b\u2069c") << "U+2066, U+2069";
        // The order matches the order in the line: U+200F comes first, then U+200E, then U+061C.
        QTest::newRow("marks") << QStringLiteral("\u200Fa\u200E\u061C") << "U+200F, U+200E, U+061C";
        // Two U+202E in one line give a single entry: each control is listed once, however often
        // it occurs.
        QTest::newRow("named once however often") << QStringLiteral("\u202Ea\u202E") << "U+202E";
        // Letters that are written right to left are not control characters, so a line made only
        // of such letters gives an empty result.
        QTest::newRow("right-to-left letters themselves are fine") << QStringLiteral("مستند.pdf") << "";
    }
    void directionControls()
    {
        QFETCH(QString, line);
        QFETCH(QString, controls);
        // QCOMPARE compares the whole string, so both the order and the separator matter.
        QCOMPARE(LinkCheck::directionControls(line), controls);
    }

    void question_data()
    {
        // Rows with an empty asks expect no question at all; the other rows give a piece that the
        // question must contain, together with says.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("asks"); // the file the question names; empty when none is asked
        QTest::addColumn<QString>("says"); // what else the question must say of it
        // Web and mail links, documents, folders, links that end at a document or a folder, a
        // missing file and an empty line must all pass without a question.
        QTest::newRow("web link") << "https://example.org/doc"
                                  << ""
                                  << "";
        QTest::newRow("plain web link") << "http://example.org/doc"
                                        << ""
                                        << "";
        QTest::newRow("mail") << "mailto:someone@example.org"
                              << ""
                              << "";
        QTest::newRow("plain text") << "notes.txt"
                                    << ""
                                    << "";
        QTest::newRow("PDF") << "document.pdf"
                             << ""
                             << "";
        QTest::newRow("picture") << "picture.png"
                                 << ""
                                 << "";
        QTest::newRow("office document") << "letter.odt"
                                         << ""
                                         << "";
        QTest::newRow("spreadsheet, zipped") << "sheet.xlsx"
                                             << ""
                                             << "";
        QTest::newRow("mail message") << "mail.eml"
                                      << ""
                                      << "";
        QTest::newRow("web page") << "page.html"
                                  << ""
                                  << "";
        // Compare this with the row "empty file of no kind" below: both files are empty, and only
        // the one without a document's name brings a question.
        QTest::newRow("empty file named as a document") << "empty.pdf"
                                                        << ""
                                                        << "";
        QTest::newRow("link to a document") << "link-to-document.pdf"
                                            << ""
                                            << "";
        QTest::newRow("folder") << "."
                                << ""
                                << "";
        QTest::newRow("link to a folder") << "link-to-folder"
                                          << ""
                                          << "";
        // Once <dir> is replaced by base_, which starts with a slash, this becomes a file link
        // with host localhost and an absolute path to document.pdf.
        QTest::newRow("file link to a document") << "file://localhost<dir>/document.pdf"
                                                 << ""
                                                 << "";
        QTest::newRow("missing file") << "nowhere.pdf"
                                      << ""
                                      << "";
        QTest::newRow("empty line") << ""
                                    << ""
                                    << "";
        // From here on, an asks that starts with a slash is a path under base_, and any other asks
        // is the link as given; says is a further piece, such as a content type or a reason.
        QTest::newRow("script") << "script.sh"
                                << "/script.sh"
                                << "application/x-shellscript";
        // This is the same file as in the row above: taken together, the two rows require the
        // question about script.sh to name both its type and its execute mark.
        QTest::newRow("executable script") << "script.sh"
                                           << "/script.sh"
                                           << "It is marked as executable";
        // The expected path has no quotes, so the quotes around the line are taken off before the
        // file is looked at.
        QTest::newRow("quoted script") << "\"script.sh\""
                                       << "/script.sh"
                                       << "application/x-shellscript";
        QTest::newRow("script without execute bit") << "plain-script.sh"
                                                    << "/plain-script.sh"
                                                    << "application/x-shellscript";
        // The file has neither an extension nor the expected execute mark, and it is still named
        // as a shell script.
        QTest::newRow("script without a name that says so") << "script-without-name"
                                                            << "/script-without-name"
                                                            << "application/x-shellscript";
        QTest::newRow("compiled program") << "program"
                                          << "/program"
                                          << "It is marked as executable";
        QTest::newRow("compiled program without execute bit") << "program-without-bit"
                                                              << "/program-without-bit"
                                                              << "application/x-executable";
        QTest::newRow("launcher") << "launcher.desktop"
                                  << "/launcher.desktop"
                                  << "application/x-desktop";
        QTest::newRow("launcher in capitals") << "START.DESKTOP"
                                              << "/START.DESKTOP"
                                              << "application/x-desktop";
        // A .pdf name does not hide a desktop entry: the question names the file's contents, with
        // a description and the type.
        QTest::newRow("launcher named as a document") << "disguised.pdf"
                                                      << "/disguised.pdf"
                                                      << "Its contents: desktop entry (application/x-desktop)";
        // The question names the file exactly as the line gives it, report.pdf, and says where its
        // links end; <dir> in says is filled in too.
        QTest::newRow("document's name on a link to a launcher") << "report.pdf"
                                                                 << "/report.pdf"
                                                                 << "It is a link to \"<dir>/launcher.desktop\"";
        // Even after more than one link, the question still names the launcher where the chain
        // ends.
        QTest::newRow("links on the way to a launcher") << "link-to-link.txt"
                                                        << "/link-to-link.txt"
                                                        << "It is a link to \"<dir>/launcher.desktop\"";
        // The other way round: a link named .sh that ends at a document is still asked about, as a
        // shell script.
        QTest::newRow("script's name on a link to a document") << "document-link.sh"
                                                               << "/document-link.sh"
                                                               << "application/x-shellscript";
        QTest::newRow("archive that a runtime executes") << "run.jar"
                                                         << "/run.jar"
                                                         << "application/x-java-archive";
        QTest::newRow("document marked as executable") << "executable.pdf"
                                                       << "/executable.pdf"
                                                       << "It is marked as executable";
        QTest::newRow("unknown kind") << "unknown.dat"
                                      << "/unknown.dat"
                                      << "application/octet-stream";
        QTest::newRow("empty file of no kind") << "empty"
                                               << "/empty"
                                               << "application/x-zerosize";
        QTest::newRow("pipe named as text") << "pipe.txt"
                                            << "/pipe.txt"
                                            << "a device, a pipe or a socket";
        QTest::newRow("file link to a launcher") << "file://localhost<dir>/launcher.desktop"
                                                 << "/launcher.desktop"
                                                 << "application/x-desktop";
        // For the unusual kinds of link, asks is the link itself and says is its scheme in quotes.
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "javascript:alert(1)"
                                    << "\"javascript:\"";
        // The question shows the link the way the opener receives it, percent-encoded: < becomes
        // %3C and > becomes %3E.
        QTest::newRow("data, as the opener gets it") << "data:text/html,<b>x</b>"
                                                     << "data:text/html,%3Cb%3Ex%3C/b%3E"
                                                     << "\"data:\"";
        QTest::newRow("file share") << "smb://server/share/a.exe"
                                    << "smb://server/share/a.exe"
                                    << "\"smb:\"";
    }
    void question()
    {
        QFETCH(QString, line);
        QFETCH(QString, asks);
        QFETCH(QString, says);
        // The placeholders are filled in only here, because base_ is known only after initTestCase
        // has run.
        line.replace(QStringLiteral("<dir>"), base_);
        says.replace(QStringLiteral("<dir>"), base_);
        // base_ is passed as the folder that relative names are resolved against, so script.sh
        // means base_/script.sh.
        const QString q = LinkCheck::question(line, base_);
        if (asks.isEmpty()) {
            // A row with an empty asks needs exactly an empty string; no question of any kind is
            // allowed.
            QCOMPARE(q, QString());
        } else {
            // For asks /script.sh and base_ /tmp/abc, the question must contain
            // "/tmp/abc/script.sh" with its quotes; a link asks is looked for unquoted, as given;
            // on failure qPrintable shows the whole question.
            QVERIFY2(q.contains(asks.startsWith(u'/') ? QStringLiteral("\"%1%2\"").arg(base_, asks) : asks),
                     qPrintable(q));
            QVERIFY2(q.contains(says), qPrintable(q));
            // Every question, whatever it names, must end with a question mark.
            QVERIFY(q.endsWith(u'?'));
        }
    }
};

// QTEST_MAIN makes the application object and runs the private slots; the .moc include is needed
// because Q_OBJECT is in a .cpp file.
QTEST_MAIN(LinkCheckTest)
#include "LinkCheckTest.moc"
