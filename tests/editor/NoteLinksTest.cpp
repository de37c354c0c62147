// The note links on a notes field of their own: leaving the field drops the
// enclosing double quotes of every displayed line, a double-click opens the
// line under the caret with its folder as the current directory meanwhile, or
// says that what it names is not there; also on notes of megabytes, while
// they load.

#include "editor/NoteLinks.h"
#include "tests/editor/FileKinds.h"
#include "tests/support/BoxRecorder.h"
#include "tests/support/LargeNote.h"
#include "tests/support/OpenRecorder.h"
#include "toolkit/DisplayedLines.h"
#include "toolkit/NotesField.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <stdexcept>

namespace {

QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Leaving the field as a walk over every displayed line of the whole note
// does it: each line from the first to the last, the count taken anew after
// each change.
void stripEveryDisplayedLine(NotesField& notes)
{
    DisplayedLines lines(notes);
    for (int i = 0; i < lines.count(); ++i) {
        const QString line = lines.text(i);
        const QString stripped = NoteLinks::withoutEnclosingQuotes(line);
        if (stripped != line)
            lines.replace(i, stripped);
    }
}

// Words enough to wrap onto at least lines displayed lines in notes.
QString wrapping(NotesField& notes, const QString& word, int lines)
{
    QString paragraph = word;
    while (paragraph.size() < 20000) {
        notes.setText(paragraph);
        if (DisplayedLines(notes).count() >= lines)
            return paragraph;
        paragraph += QLatin1Char(' ') + word;
    }
    return QString();
}

// Makes a document at path: a file that holds the start of a PDF, which
// opens without a question whatever its name.
bool touch(const QString& path)
{
    return FileKinds::write(path, "%PDF-1.4\n");
}

// The caret into the middle of paragraph block of notes.
void caretIntoParagraph(NotesField& notes, int block)
{
    const QTextBlock b = notes.document()->findBlockByNumber(block);
    QTextCursor c(b);
    c.setPosition(b.position() + b.length() / 2);
    notes.setTextCursor(c);
}

} // namespace

class NoteLinksTest : public QObject {
    Q_OBJECT

private:
    QString startDirectory_;

private slots:
    void init() { startDirectory_ = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDirectory_); }

    void leavingStripsEnclosingQuotes_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<int>("exits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one pair around a path") << "\"G:\\docs\\a b.pdf\"" << 1 << "G:\\docs\\a b.pdf";
        QTest::newRow("two pairs lose one") << "\"\"x\"\"" << 1 << "\"x\"";
        QTest::newRow("two pairs, left twice") << "\"\"x\"\"" << 2 << "x";
        QTest::newRow("a lone quote becomes empty") << "\"" << 1 << "";
        QTest::newRow("two quotes become empty") << "\"\"" << 1 << "";
        QTest::newRow("quote at the start only") << "\"abc" << 1 << "\"abc";
        QTest::newRow("quote at the end only") << "abc\"" << 1 << "abc\"";
        QTest::newRow("blank before the first quote") << " \"abc\"" << 1 << " \"abc\"";
        QTest::newRow("blank after the last quote") << "\"abc\" " << 1 << "\"abc\" ";
        QTest::newRow("quotes inside stay") << "\"a\"b\"" << 1 << "a\"b";
        QTest::newRow("every line, first to last")
            << "\"one\"\r\nplain\r\n\"two\"\r\n\r\n\"three\"" << 1 << "one\r\nplain\r\ntwo\r\n\r\nthree";
        QTest::newRow("line without quotes unchanged") << "https://example.org/a" << 1 << "https://example.org/a";
        QTest::newRow("empty notes") << "" << 1 << "";
    }
    void leavingStripsEnclosingQuotes()
    {
        QFETCH(QString, notes);
        QFETCH(int, exits);
        QFETCH(QString, expected);
        NotesField field;
        field.resize(900, 300);
        field.setText(notes);
        for (int i = 0; i < exits; ++i)
            NoteLinks::stripEnclosingQuotes(field);
        QCOMPARE(field.text(), expected);
    }

    void wrappedParagraphIsJudgedLineByLine()
    {
        // One quoted word too long for the field: no displayed line both
        // starts and ends with a quote, so the paragraph keeps its quotes.
        NotesField field;
        field.resize(300, 200);
        const QString word = QLatin1Char('"') + QString(200, u'a') + QLatin1Char('"');
        field.setText(word);
        QVERIFY(DisplayedLines(field).count() > 1);
        NoteLinks::stripEnclosingQuotes(field);
        QCOMPARE(field.text(), word);
    }

    void quotedLastLineOfAWrappedParagraphIsStripped()
    {
        NotesField field;
        field.resize(300, 200);
        // The shortest filler that pushes the quoted word onto a line of its own.
        QString filler;
        do {
            filler += QStringLiteral("a ");
            field.setText(filler + QStringLiteral("\"x\""));
        } while (DisplayedLines(field).count() < 2 && filler.size() < 2000);
        QCOMPARE(DisplayedLines(field).text(1), QStringLiteral("\"x\""));

        NoteLinks::stripEnclosingQuotes(field);
        QCOMPARE(field.text(), filler + QStringLiteral("x"));
    }

    // Only the paragraphs that hold a double quote are looked at; the outcome
    // is that of judging every displayed line of the note, with the wrapping
    // of each paragraph as the field shows it and anew after each change.
    void leavingJudgesEveryDisplayedLine_data()
    {
        QTest::addColumn<QString>("word");   // repeated until a paragraph wraps
        QTest::addColumn<QString>("around"); // the note around the wrapped paragraph <p>
        QTest::addColumn<bool>("changes");
        QTest::newRow("quoted wrapped paragraph keeps its quotes") << "woord"
                                                                   << "\"<p>\"" << false;
        QTest::newRow("quoted words in a wrapped paragraph") << "\"woord\""
                                                             << "<p>" << true;
        QTest::newRow("quoted line after a wrapped paragraph") << "woord"
                                                               << "<p>\r\n\"G:\\x.pdf\"" << true;
        QTest::newRow("doubly quoted words") << "\"\"ab\"\""
                                             << "\"<p>\"" << true;
        QTest::newRow("a paragraph that shrinks onto fewer lines")
            << "\"ab\""
            << "\"one\"\r\n<p>\r\n\"two\"\r\nplain \"x\"\r\n\"" << true;
        QTest::newRow("quotes among other lines") << "an \"b\" c"
                                                  << "kop\r\n\"<p>\"\r\n\"voet\"" << true;
    }
    void leavingJudgesEveryDisplayedLine()
    {
        QFETCH(QString, word);
        QFETCH(QString, around);
        QFETCH(bool, changes);
        NotesField field;
        field.resize(300, 200);
        const QString paragraph = wrapping(field, word, 4);
        QVERIFY(!paragraph.isEmpty());
        const QString note = QString(around).replace(QStringLiteral("<p>"), paragraph);
        NotesField walked;
        walked.resize(300, 200);
        walked.setText(note);
        stripEveryDisplayedLine(walked);
        QCOMPARE(walked.text() != note, changes);

        field.setText(note);
        NoteLinks::stripEnclosingQuotes(field);
        QCOMPARE(field.text(), walked.text());
    }

    // A note of megabytes with quoted lines at its start, in its middle and at
    // its end, left while it still loads or once it has loaded.
    void leavingALargeNote_data()
    {
        QTest::addColumn<bool>("whileLoading");
        QTest::newRow("while it loads") << true;
        QTest::newRow("once it has loaded") << false;
    }
    void leavingALargeNote()
    {
        QFETCH(bool, whileLoading);
        const QString part = LargeNote::lines(1 << 20);
        const QString note = QStringLiteral("\"G:\\start.pdf\"\r\n") + part + QStringLiteral("\"midden\"\r\n") + part
            + QStringLiteral("zie \"x\"\r\n\"G:\\eind.pdf\"");
        const QString expected = QStringLiteral("G:\\start.pdf\r\n") + part + QStringLiteral("midden\r\n") + part
            + QStringLiteral("zie \"x\"\r\nG:\\eind.pdf");
        NotesField field;
        field.resize(900, 300);
        field.setText(note);
        QVERIFY(field.isLoading());
        if (!whileLoading)
            field.finishLoading();
        NoteLinks::stripEnclosingQuotes(field);
        QCOMPARE(field.text(), expected);
        QVERIFY(!field.isLoading());
    }

    // Leaving a large note without a double quote changes nothing and loads
    // nothing.
    void leavingALargeNoteWithoutQuotes()
    {
        const QString note = LargeNote::lines(2 << 20);
        NotesField field;
        field.resize(900, 300);
        field.setText(note);
        QVERIFY(field.isLoading());
        NoteLinks::stripEnclosingQuotes(field);
        QVERIFY(field.isLoading());
        QCOMPARE(field.text(), note);
    }

    // A double-click on a large note opens the displayed line under the caret:
    // in a paragraph near the end once the note has loaded, or in a shown
    // paragraph while the note still loads, which goes on loading.
    void doubleClickOnALargeNote_data()
    {
        QTest::addColumn<bool>("whileLoading");
        QTest::newRow("while it loads") << true;
        QTest::newRow("once it has loaded") << false;
    }
    void doubleClickOnALargeNote()
    {
        QFETCH(bool, whileLoading);
        NotesField notes;
        notes.resize(300, 200);
        QString paragraph = QStringLiteral("zie");
        for (int n = 0; n < 40; ++n)
            paragraph += QStringLiteral(" doc%1.pdf").arg(n);
        NotesField alone;
        alone.resize(300, 200);
        alone.setText(paragraph);
        QVERIFY(DisplayedLines(alone).count() >= 3);
        const QString part = LargeNote::lines(1 << 20);
        notes.setText(QStringLiteral("kop\r\n") + paragraph + QStringLiteral("\r\n") + part + paragraph);
        QVERIFY(notes.isLoading());
        if (!whileLoading)
            notes.finishLoading();
        const QTextBlock block = whileLoading ? notes.document()->findBlockByNumber(1) : notes.document()->lastBlock();
        QTextCursor c(block);
        c.setPosition(block.position() + static_cast<int>(DisplayedLines(alone).text(0).size()) + 2);
        notes.setTextCursor(c);
        // The line names a file that is there, in the current directory.
        QTemporaryDir base;
        QVERIFY(QDir::setCurrent(base.path()));
        QVERIFY(touch(base.filePath(DisplayedLines(alone).text(1))));
        OpenRecorder opener;
        BoxRecorder boxes;

        NoteLinks::openLineUnderCaret(notes, nullptr);

        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
        QCOMPARE(opener.calls.size(), size_t(1));
        QCOMPARE(opener.calls.front().request.file, DisplayedLines(alone).text(1));
        QCOMPARE(notes.isLoading(), whileLoading);
    }

    void folderPart_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("folder");
        QTest::newRow("drive and folders") << "G:\\docs\\a.pdf"
                                           << "G:\\docs\\";
        QTest::newRow("quotes kept") << "\"G:\\a b\\c.pdf\""
                                     << "\"G:\\a b\\";
        QTest::newRow("network share") << "\\\\server\\share\\f.doc"
                                       << "\\\\server\\share\\";
        QTest::newRow("drive only") << "C:"
                                    << "C:";
        QTest::newRow("colon after the last backslash") << "a\\b:c"
                                                        << "a\\b:";
        QTest::newRow("link up to its scheme") << "https://x/y"
                                               << "https:";
        QTest::newRow("slashes are no folder mark") << "/home/u/a.pdf"
                                                    << "";
        QTest::newRow("no folder") << "report.pdf"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void folderPart()
    {
        QFETCH(QString, line);
        QFETCH(QString, folder);
        QCOMPARE(NoteLinks::folderPart(line), folder);
    }

    void doubleClickOpensTheLine_data()
    {
        // <base> stands for a fresh folder, which is also the current
        // directory when the line is opened; it holds the folders "docs\"
        // and "a b:", and the file that the line names. An empty during means
        // the directory stays <base>.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("during");
        QTest::addColumn<QString>("file"); // the file the line names, made beforehand; empty for none
        QTest::newRow("plain line") << "<base>/docs\\report.pdf"
                                    << "<base>/docs\\"
                                    << "<base>/docs\\report.pdf";
        QTest::newRow("quoted line") << "\"<base>/a b:report.pdf\""
                                     << "<base>/a b:"
                                     << "<base>/a b:report.pdf";
        QTest::newRow("folder relative to the current one") << "docs\\report.pdf"
                                                            << "<base>/docs\\"
                                                            << "<base>/docs\\/docs\\report.pdf";
        QTest::newRow("empty line") << ""
                                    << ""
                                    << "";
        QTest::newRow("line without folder") << "report.pdf"
                                             << ""
                                             << "<base>/report.pdf";
        QTest::newRow("folder that does not exist") << "<base>/missing\\report.pdf"
                                                    << ""
                                                    << "<base>/missing\\report.pdf";
        QTest::newRow("a folder") << "<base>/a b:"
                                  << "<base>/a b:"
                                  << "";
        QTest::newRow("link") << "https://example.org/a"
                              << ""
                              << "";
        QTest::newRow("mail link") << "mailto:someone@example.org"
                                   << ""
                                   << "";
    }
    void doubleClickOpensTheLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, during);
        QFETCH(QString, file);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("docs\\")));
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("a b:")));
        line.replace(QStringLiteral("<base>"), base.path());
        during = during.isEmpty() ? base.path() : during.replace(QStringLiteral("<base>"), base.path());
        if (!file.isEmpty())
            QVERIFY(touch(file.replace(QStringLiteral("<base>"), base.path())));
        QVERIFY(QDir::setCurrent(base.path()));

        NotesField notes;
        notes.resize(900, 300);
        notes.setText(QStringLiteral("first remark\r\n") + line + QStringLiteral("\r\n\"C:\\other\\x.pdf\""));
        caretIntoParagraph(notes, 1);
        QWidget owner;
        OpenRecorder opener;
        BoxRecorder boxes;

        NoteLinks::openLineUnderCaret(notes, &owner);

        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
        QCOMPARE(opener.calls.size(), size_t(1));
        const OpenRecorder::Call& call = opener.calls.front();
        QCOMPARE(call.request.owner, &owner);
        QCOMPARE(call.request.verb, QStringLiteral("open"));
        QCOMPARE(call.request.file, line);
        QCOMPARE(call.request.parameters, QString());
        QCOMPARE(call.request.directory, QString());
        QCOMPARE(call.request.showCommand, 5);
        QCOMPARE(canonical(call.currentDirectory), canonical(during));
        QCOMPARE(canonical(QDir::currentPath()), canonical(base.path()));
        QCOMPARE(notes.text(), QStringLiteral("first remark\r\n") + line + QStringLiteral("\r\n\"C:\\other\\x.pdf\""));
    }

    // A line that names a local file or folder that is not there opens
    // nothing: a message names it, and where the line has a drive letter,
    // says why this desktop cannot find it.
    void doubleClickOnWhatIsNotThereSaysSo_data()
    {
        // <base> stands for a fresh folder, the current directory, which
        // holds the folder "docs\" and nothing else.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        const QString missing = QStringLiteral("\"%1\" is not there: there is no file or folder \"%2\". Nothing was "
                                               "opened. Correct the name on this line, or put the document there.");
        const QString onDrive = QStringLiteral("\"%1\" is not there: it is a path on drive %2, as a desktop with "
                                               "drive letters writes it, and this desktop has no drive letters. "
                                               "Nothing was opened. Change the line to where the document lies on "
                                               "this computer.");
        QTest::newRow("full path") << "<base>/nothing.pdf" << missing.arg("<base>/nothing.pdf", "<base>/nothing.pdf");
        QTest::newRow("name in the current directory")
            << "report.pdf" << missing.arg("report.pdf", "<base>/report.pdf");
        QTest::newRow("quoted") << "\"<base>/a b.pdf\"" << missing.arg("<base>/a b.pdf", "<base>/a b.pdf");
        QTest::newRow("name in the line's own folder")
            << "docs\\report.pdf" << missing.arg("docs\\report.pdf", "<base>/docs\\/docs\\report.pdf");
        QTest::newRow("folder") << "<base>/gone/" << missing.arg("<base>/gone/", "<base>/gone/");
        QTest::newRow("file link") << "file:///nonexistent/x.pdf"
                                   << missing.arg("file:///nonexistent/x.pdf", "/nonexistent/x.pdf");
        QTest::newRow("remark") << "Bellen na de bouwvak"
                                << missing.arg("Bellen na de bouwvak", "<base>/Bellen na de bouwvak");
        QTest::newRow("drive letter") << "G:\\Kampelorivandra\\Offertes\\Jansen_dak_2024.docx"
                                      << onDrive.arg("G:\\Kampelorivandra\\Offertes\\Jansen_dak_2024.docx", "G:");
        QTest::newRow("quoted drive letter path with blanks")
            << "\"G:\\Kampelorivandra\\Handleidingen\\Tzerra Ace.pdf\""
            << onDrive.arg("G:\\Kampelorivandra\\Handleidingen\\Tzerra Ace.pdf", "G:");
        QTest::newRow("small drive letter, forward slashes") << "c:/data/x.txt" << onDrive.arg("c:/data/x.txt", "C:");
    }
    void doubleClickOnWhatIsNotThereSaysSo()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("docs\\")));
        const QString real = canonical(base.path());
        line.replace(QStringLiteral("<base>"), real);
        message.replace(QStringLiteral("<base>"), real);
        QVERIFY(QDir::setCurrent(real));
        NotesField notes;
        notes.resize(900, 300);
        notes.setText(QStringLiteral("first remark\r\n") + line);
        caretIntoParagraph(notes, 1);
        OpenRecorder opener;
        BoxRecorder boxes;
        boxes.expect(MessageBoxes::Kind::Message, message);

        NoteLinks::openLineUnderCaret(notes, nullptr);

        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
        QCOMPARE(opener.calls.size(), size_t(0));
        QCOMPARE(QDir::currentPath(), real);
    }

    // A line is judged by what the file it names is, past every symbolic
    // link: a document opens, anything that may start a program is asked
    // about (No opens nothing, Yes opens the line as it is), and a file that
    // is not there is said to be missing.
    void doubleClickJudgesTheFileByWhatItIs_data()
    {
        // <base> stands for a fresh folder, the current directory, with the
        // files that FileKinds makes.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("outcome"); // "open", "ask" or "not there"
        QTest::newRow("PDF") << "<base>/document.pdf"
                             << "open";
        QTest::newRow("picture") << "picture.png"
                                 << "open";
        QTest::newRow("plain text") << "notes.txt"
                                    << "open";
        QTest::newRow("office document") << "letter.odt"
                                         << "open";
        QTest::newRow("spreadsheet") << "sheet.xlsx"
                                     << "open";
        QTest::newRow("mail message") << "mail.eml"
                                      << "open";
        QTest::newRow("web page") << "page.html"
                                  << "open";
        QTest::newRow("folder") << "<base>/folder"
                                << "open";
        QTest::newRow("link to a document") << "link-to-document.pdf"
                                            << "open";
        QTest::newRow("archive that a runtime executes") << "run.jar"
                                                         << "ask";
        QTest::newRow("launcher") << "launcher.desktop"
                                  << "ask";
        QTest::newRow("document's name on a link to a launcher") << "<base>/report.pdf"
                                                                 << "ask";
        QTest::newRow("launcher named as a document") << "disguised.pdf"
                                                      << "ask";
        QTest::newRow("script with execute bit") << "script.sh"
                                                 << "ask";
        QTest::newRow("script without execute bit") << "plain-script.sh"
                                                    << "ask";
        QTest::newRow("program") << "program"
                                 << "ask";
        QTest::newRow("unknown binary") << "unknown.dat"
                                        << "ask";
        QTest::newRow("document marked as executable") << "executable.pdf"
                                                       << "ask";
        QTest::newRow("file link of localhost to a document") << "file://localhost<base>/document.pdf"
                                                              << "open";
        QTest::newRow("file link of localhost in capitals") << "FILE://LOCALHOST<base>/notes.txt"
                                                            << "open";
        QTest::newRow("file link of localhost to a launcher") << "file://localhost<base>/launcher.desktop"
                                                              << "ask";
        QTest::newRow("file link of localhost to nothing") << "file://localhost<base>/nothing.pdf"
                                                           << "not there";
        QTest::newRow("missing file") << "nothing.pdf"
                                      << "not there";
        QTest::newRow("link that leads nowhere") << "dangling.pdf"
                                                 << "not there";
    }
    void doubleClickJudgesTheFileByWhatItIs()
    {
        QFETCH(QString, line);
        QFETCH(QString, outcome);
        QTemporaryDir base;
        const QString real = canonical(base.path());
        QVERIFY(FileKinds::make(QDir(real)));
        QVERIFY(QFile::link(QStringLiteral("gone.pdf"), QDir(real).filePath(QStringLiteral("dangling.pdf"))));
        line.replace(QStringLiteral("<base>"), real);
        QVERIFY(QDir::setCurrent(real));
        NotesField notes;
        notes.resize(900, 300);
        notes.setText(QStringLiteral("first remark\r\n") + line);
        caretIntoParagraph(notes, 1);
        OpenRecorder opener;
        BoxRecorder boxes;
        const QString named = QFileInfo(QDir(real), line).absoluteFilePath();

        if (outcome == QLatin1String("ask")) {
            // Both answers: No (the default) opens nothing, Yes opens the line.
            const QString fileName = line.startsWith(QLatin1String("file:")) ? QUrl(line).path() : named;
            boxes.expectQuestionContaining(QStringLiteral("\"%1\"").arg(fileName), false);
            boxes.expectQuestionContaining(QStringLiteral("\"%1\"").arg(fileName), true);
            NoteLinks::openLineUnderCaret(notes, nullptr);
            QCOMPARE(opener.calls.size(), size_t(0));
            NoteLinks::openLineUnderCaret(notes, nullptr);
            QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
            QCOMPARE(opener.calls.size(), size_t(1));
            QCOMPARE(opener.calls.front().request.file, line);
        } else if (outcome == QLatin1String("open")) {
            NoteLinks::openLineUnderCaret(notes, nullptr);
            QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
            QCOMPARE(opener.calls.size(), size_t(1));
            QCOMPARE(opener.calls.front().request.file, line);
        } else {
            NoteLinks::openLineUnderCaret(notes, nullptr);
            QCOMPARE(opener.calls.size(), size_t(0));
            QCOMPARE(boxes.boxes().size(), size_t(1));
            QCOMPARE(boxes.boxes().front().kind, MessageBoxes::Kind::Message);
            QVERIFY2(boxes.boxes().front().text.contains(QStringLiteral("is not there")),
                     qPrintable(boxes.boxes().front().text));
        }
        QCOMPARE(QDir::currentPath(), real);
    }

    void onlyTheDisplayedLineUnderTheCaretIsOpened()
    {
        NotesField notes;
        notes.resize(300, 200);
        QString paragraph = QStringLiteral("see");
        for (int n = 0; DisplayedLines(notes).count() < 3 && n < 500; ++n) {
            paragraph += QStringLiteral(" doc%1.pdf").arg(n);
            notes.setText(paragraph);
        }
        QVERIFY(DisplayedLines(notes).count() >= 3);
        const QString second = DisplayedLines(notes).text(1);
        QTemporaryDir base;
        QVERIFY(QDir::setCurrent(base.path()));
        QVERIFY(touch(base.filePath(second)));
        QTextCursor c = notes.textCursor();
        c.setPosition(static_cast<int>(DisplayedLines(notes).text(0).size()) + 2);
        c.setPosition(static_cast<int>(DisplayedLines(notes).text(0).size()) + 4, QTextCursor::KeepAnchor);
        notes.setTextCursor(c);
        OpenRecorder opener;
        BoxRecorder boxes;

        NoteLinks::openLineUnderCaret(notes, nullptr);

        QVERIFY2(boxes.problems().isEmpty(), qPrintable(boxes.problems()));
        QCOMPARE(opener.calls.size(), size_t(1));
        QCOMPARE(opener.calls.front().request.file, second);
    }

    void directoryIsRestoredWhenTheOpenerFails()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("docs\\")));
        QVERIFY(touch(base.filePath(QStringLiteral("docs\\/docs\\a.pdf"))));
        QVERIFY(QDir::setCurrent(base.path()));
        NotesField notes;
        notes.setText(QStringLiteral("docs\\a.pdf"));
        const ShellOpen::Handler previous
            = ShellOpen::setHandler([](const ShellOpen::Request&) { throw std::runtime_error("opener failed"); });

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, NoteLinks::openLineUnderCaret(notes, nullptr));
        ShellOpen::setHandler(previous);
        QCOMPARE(canonical(QDir::currentPath()), canonical(base.path()));
    }
};

QTEST_MAIN(NoteLinksTest)
#include "NoteLinksTest.moc"
