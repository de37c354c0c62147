#include "editor/NoteLinks.h"

#include "app/RichEdit.h"
#include "app/MessageBoxes.h"
#include "app/ShellOpen.h"
#include "editor/LinkCheck.h"

#include <QDir>
#include <QTextDocument>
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

void NoteLinks::stripEnclosingQuotes(RichEdit& notes)
{
    // Most notes hold no double quote at all: then no line can change, and a
    // long note is not walked line by line each time the focus leaves it.
    if (!notes.document()->toRawText().contains(u'"'))
        return;
    // The count is taken anew each time: a shorter line may wrap its paragraph
    // onto fewer lines.
    for (int i = 0; i < notes.displayedLineCount(); ++i) {
        const QString line = notes.displayedLine(i);
        const QString stripped = withoutEnclosingQuotes(line);
        if (stripped.size() != line.size())
            notes.replaceDisplayedLine(i, stripped);
    }
}

void NoteLinks::openLineUnderCaret(RichEdit& notes, QWidget* owner)
{
    const QString line = notes.displayedLine(notes.caretLine());
    if (const QString controls = LinkCheck::directionControls(line); !controls.isEmpty()) {
        MessageBoxes::showMessage(LinkCheck::refusal(controls));
        return;
    }
    QString folder = folderPart(line);
    folder.remove(u'"');
    const CurrentDirectory inFolder(folder);
    // A program, a launcher or an unusual kind of link is opened only when the
    // user says so, having seen exactly what it is.
    if (const QString question = LinkCheck::question(line, QDir::currentPath());
        !question.isEmpty() && !MessageBoxes::ask(question))
        return;
    ShellOpen::open(owner, QStringLiteral("open"), line, QString(), QString(), ShellOpen::kShow);
}
