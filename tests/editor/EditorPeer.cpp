// Another running copy of the program, as far as the table is concerned: opens
// the database file beside the given executable path through the program's own
// data module and changes one record through the program's own record session,
// as Mutate and the editor's Update or Delete do. Used by the tests as a second
// process.
//
//   editor_peer EXE update ID KEYWORDS  read record ID, write KEYWORDS and a new stamp
//   editor_peer EXE delete ID           read record ID, delete it
//   editor_peer EXE bump ID TIMES       TIMES times: read record ID, write its keywords
//                                       as a number one higher
//   editor_peer EXE hold ID KEYWORDS    write KEYWORDS into record ID inside a
//                                       transaction that stays open for a moment
//
// Prints the rows that each statement affected ("applied" and "reported" counts
// for bump, "locked" once the write lock is held for hold); an error goes to
// standard error with exit code 2.

#include "app/Clock.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Statements.h"
#include "editor/RecordSession.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

// Loads record id into the grid query and chooses it, as Mutate on its row does.
void read(RecordSession& session, Query& grid, const QString& id)
{
    Statements::reload(grid, {QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id=") + Statements::quoted(id)});
    session.chooseCurrentRow();
}

// The record as read, with other keywords typed in.
RecordSession::Texts withKeywords(const RecordSession& session, const QString& keywords)
{
    RecordSession::Texts texts = session.oldTexts();
    texts.keywords = keywords;
    return texts;
}

QString stampNow()
{
    return Clock::timeStamp(Clock::now());
}

// The rows a guarded write changed, as the user learns it.
int rowsOf(RecordSession::Outcome outcome)
{
    switch (outcome) {
    case RecordSession::Outcome::Written:
        return 1;
    case RecordSession::Outcome::ChangedByAnotherUser:
        return 0;
    case RecordSession::Outcome::InputError:
    case RecordSession::Outcome::NoRecordChosen:
        break;
    }
    throw std::runtime_error("the record was not written");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 4) {
        std::fputs("usage: editor_peer EXE update|delete|bump|hold ID [ARG]\n", stderr);
        return 1;
    }
    const QString command = args[2];
    const QString id = args[3];
    const QString arg = args.value(4);
    try {
        TKampelorivandraDatF1 data(args[1]);
        data.DataModuleCreate();
        Query& grid = *data.Qry1;
        RecordSession session(grid, *data.Qry2);
        session.describeFields();
        if (command == QLatin1String("update")) {
            read(session, grid, id);
            out << rowsOf(session.update(withKeywords(session, arg), stampNow())) << Qt::endl;
        } else if (command == QLatin1String("delete")) {
            read(session, grid, id);
            out << rowsOf(session.remove()) << Qt::endl;
        } else if (command == QLatin1String("bump")) {
            int applied = 0;
            int reported = 0;
            for (int i = 0; i < arg.toInt(); ++i) {
                read(session, grid, id);
                const QString next = QString::number(session.oldTexts().keywords.toLongLong() + 1);
                (rowsOf(session.update(withKeywords(session, next), stampNow())) == 1 ? applied : reported) += 1;
            }
            out << applied << ' ' << reported << Qt::endl;
        } else if (command == QLatin1String("hold")) {
            read(session, grid, id);
            Statements::executeStatement(grid, {QStringLiteral("BEGIN IMMEDIATE")});
            rowsOf(session.update(withKeywords(session, arg), stampNow()));
            out << "locked" << Qt::endl;
            std::fflush(stdout); // the test waits for this line while the lock is held
            QThread::msleep(500);
            Statements::executeStatement(grid, {QStringLiteral("COMMIT")});
        } else {
            std::fputs("unknown command\n", stderr);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
