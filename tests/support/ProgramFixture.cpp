/*
 * Creates the program's forms for a test and destroys them afterwards. Whatever went other than
 * scripted is kept in a static list that outlives each fixture, so ProgramTestCase can check it
 * after the test. The destructor first hides modal windows that are still open, then gathers the
 * box and modal problems. It destroys the forms only when start() ran.
 */
#include "tests/support/ProgramFixture.h"

#include "browser/DeletedRecordsWindow.h"
#include "browser/Kampelorivandra_tab1TableU1.h"
#include "editor/HistoryWindow.h"
#include "editor/Kampelorivandra_tab1RecordU1.h"
#include "filter/Kampelorivandra_tab1FilterU1.h"
#include "program/Program.h"
#include "toolkit/DBGrid.h"

#include <QApplication>
#include <QWidget>

namespace {

QStringList& problemsOfEndedRuns()
{
    // A function-local static, so the list exists before any fixture does and survives each
    // fixture's destruction.
    static QStringList problems;
    return problems;
}

// Closes every modal window that is still shown, naming each.
QStringList closeModalWindows()
{
    QStringList left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isModal()) {
            left << QStringLiteral("modal window %1 left open").arg(w->objectName());
            // A window left open counts as a problem even though it is hidden here.
            w->hide();
        }
    }
    return left;
}

} // namespace

ProgramFixture::ProgramFixture(TempDatabase& db)
    : db_(db)
{
}

ProgramFixture::~ProgramFixture()
{
    QStringList problems = closeModalWindows();
    for (const QString& p : {boxes.problems(), modal.problems()}) {
        if (!p.isEmpty())
            problems << p;
    }
    if (started_)
        Program::destroyForms();
    problemsOfEndedRuns() << problems;
}

void ProgramFixture::start()
{
    Program::createForms(db_.exePath());
    started_ = true;
}

QString ProgramFixture::takeProblemsOfEndedRuns()
{
    // exchange hands back the gathered notes and leaves an empty list in one step, so each note is
    // reported by exactly one cleanup.
    return std::exchange(problemsOfEndedRuns(), {}).join(QStringLiteral("; "));
}

QStringList ProgramFixture::gridRows()
{
    QStringList out;
    const QAbstractItemModel* m = Kampelorivandra_tab1TableF1->DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString() + u'|' + m->index(r, 1).data().toString();
    return out;
}

QWidget* ProgramFixture::window(const QString& name)
{
    if (name == QLatin1String("browser"))
        return Kampelorivandra_tab1TableF1;
    if (name == QLatin1String("editor"))
        return Kampelorivandra_tab1RecordF1;
    if (name == QLatin1String("history"))
        return Kampelorivandra_tab1RecordF1->historyWindow();
    if (name == QLatin1String("deleted records"))
        return Kampelorivandra_tab1TableF1->deletedWindow();
    // Any other name, "filter" included, yields the filter window.
    return Kampelorivandra_tab1FilterF1;
}
