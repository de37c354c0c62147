// The note links on a notes field of their own: leaving the field drops the
// enclosing double quotes of every displayed line, a double-click opens the
// line under the caret with its folder as the current directory meanwhile;
// also on notes of megabytes, while they load.

#include "editor/NoteLinks.h"
#include "tests/links/LargeNote.h"
#include "tests/support/OpenRecorder.h"
#include "toolkit/DisplayedLines.h"
#include "toolkit/NotesField.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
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
        OpenRecorder opener;

        NoteLinks::openLineUnderCaret(notes, nullptr);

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
        // and "a b:". An empty during means the directory stays <base>.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("during");
        QTest::newRow("plain line") << "<base>/docs\\report.pdf"
                                    << "<base>/docs\\";
        QTest::newRow("quoted line") << "\"<base>/a b:report.pdf\""
                                     << "<base>/a b:";
        QTest::newRow("folder relative to the current one") << "docs\\report.pdf"
                                                            << "<base>/docs\\";
        QTest::newRow("empty line") << ""
                                    << "";
        QTest::newRow("line without folder") << "report.pdf"
                                             << "";
        QTest::newRow("folder that does not exist") << "<base>/missing\\report.pdf"
                                                    << "";
        QTest::newRow("drive letter") << "G:\\docs\\report.pdf"
                                      << "";
        QTest::newRow("link") << "https://example.org/a"
                              << "";
    }
    void doubleClickOpensTheLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, during);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("docs\\")));
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("a b:")));
        line.replace(QStringLiteral("<base>"), base.path());
        during = during.isEmpty() ? base.path() : during.replace(QStringLiteral("<base>"), base.path());
        QVERIFY(QDir::setCurrent(base.path()));

        NotesField notes;
        notes.resize(900, 300);
        notes.setText(QStringLiteral("first remark\r\n") + line + QStringLiteral("\r\n\"C:\\other\\x.pdf\""));
        caretIntoParagraph(notes, 1);
        QWidget owner;
        OpenRecorder opener;

        NoteLinks::openLineUnderCaret(notes, &owner);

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
        QTextCursor c = notes.textCursor();
        c.setPosition(static_cast<int>(DisplayedLines(notes).text(0).size()) + 2);
        c.setPosition(static_cast<int>(DisplayedLines(notes).text(0).size()) + 4, QTextCursor::KeepAnchor);
        notes.setTextCursor(c);
        OpenRecorder opener;

        NoteLinks::openLineUnderCaret(notes, nullptr);

        QCOMPARE(opener.calls.size(), size_t(1));
        QCOMPARE(opener.calls.front().request.file, second);
    }

    void directoryIsRestoredWhenTheOpenerFails()
    {
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("docs\\")));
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
