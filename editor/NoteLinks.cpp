#include "editor/NoteLinks.h"

#include "editor/LinkCheck.h"
#include "toolkit/DisplayedLines.h"
#include "toolkit/MessageBoxes.h"
#include "toolkit/NotesField.h"
#include "toolkit/ShellOpen.h"

#include <QDir>
#include <algorithm>

namespace {

// Makes a directory current for the lifetime of the guard when it can; the
// directory that was current before is current again afterwards, however the
// scope is left.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const QString& folder)
        : saved_(QDir::currentPath())
    {
        if (!folder.isEmpty())
            QDir::setCurrent(folder); // a folder that cannot be entered leaves the directory as it is
    }
    ~CurrentDirectory() { QDir::setCurrent(saved_); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    QString saved_;
};

} // namespace

QString NoteLinks::withoutEnclosingQuotes(const QString& line)
{
    if (!line.isEmpty() && line.front() == u'"' && line.back() == u'"')
        return line.size() < 2 ? QString() : line.sliced(1, line.size() - 2);
    return line;
}

QString NoteLinks::folderPart(const QString& line)
{
    const qsizetype last = std::max(line.lastIndexOf(u'\\'), line.lastIndexOf(u':'));
    return last < 0 ? QString() : line.left(last + 1);
}

void NoteLinks::stripEnclosingQuotes(NotesField& notes)
{
    // A displayed line can only start and end with a double quote inside a
    // paragraph that holds one, and most paragraphs hold none: only those are
    // laid out. The line count is taken anew after each change: a shorter
    // line may wrap its paragraph onto fewer lines.
    DisplayedLines lines(notes);
    for (const int paragraph : notes.paragraphsHolding(u'"')) {
        for (int i = 0; i < lines.countInParagraph(paragraph); ++i) {
            const QString line = lines.textInParagraph(paragraph, i);
            const QString stripped = withoutEnclosingQuotes(line);
            if (stripped.size() != line.size())
                lines.replaceInParagraph(paragraph, i, stripped);
        }
    }
}

void NoteLinks::openLineUnderCaret(NotesField& notes, QWidget* owner)
{
    const QString line = DisplayedLines(notes).caretLineText();
    if (const QString controls = LinkCheck::directionControls(line); !controls.isEmpty()) {
        MessageBoxes::showMessage(LinkCheck::refusal(controls));
        return;
    }
    QString folder = folderPart(line);
    folder.remove(u'"');
    const CurrentDirectory inFolder(folder);
    // A document that is not there is said to be missing, by name, rather
    // than handed to an opener that fails without a word.
    if (const QString missing = LinkCheck::missing(line, QDir::currentPath()); !missing.isEmpty()) {
        MessageBoxes::showMessage(missing);
        return;
    }
    // Anything but a document (a program, a launcher, a file of unknown kind)
    // or an unusual kind of link is opened only when the user says so, having
    // seen exactly what it is.
    if (const QString question = LinkCheck::question(line, QDir::currentPath());
        !question.isEmpty() && !MessageBoxes::ask(question))
        return;
    ShellOpen::open(owner, QStringLiteral("open"), line, QString(), QString(), ShellOpen::kShow);
}
