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
//   editor_peer EXE hold ID KEYWORDS [MS]  write KEYWORDS into record ID inside a
//                                       transaction that stays open for MS
//                                       milliseconds (500 when not given)
//
// Prints the rows that each statement affected ("applied" and "reported" counts
// for bump, "locked" once the write lock is held for hold); an error goes to
// standard error with exit code 2.

#include "data/KampelorivandraDatU1.h"
#include "data/Query.h"
#include "data/ServerLink.h"
#include "data/postgres/PostgresConnectionString.h"
#include "data/postgres/PostgresHandles.h"
#include "data/sqlite/SqliteEngine.h"
#include "session/RecordSession.h"
#include "statements/Quoting.h"
#include "toolkit/Clock.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>

namespace {

// Loads record id into the grid query and chooses it, as Mutate on its row does.
void read(RecordSession& session, Query& grid, const QString& id)
{
    grid.reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id=") + Statements::quoted(id)});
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
int rowsOf(const RecordSession::Result& result)
{
    switch (result.outcome) {
    case RecordSession::Outcome::Written:
        return 1;
    case RecordSession::Outcome::ChangedByAnotherUser:
        return 0;
    case RecordSession::Outcome::InputError:
    case RecordSession::Outcome::NoRecordChosen:
    case RecordSession::Outcome::RecordGone:
    case RecordSession::Outcome::UnstorableText:
        break;
    }
    throw std::runtime_error("the record was not written");
}

// The server that the link file at path names, or nullopt when path is the database file itself.
std::optional<QString> serverLinkIn(const QString& path)
{
    SqliteEngine file(path);
    return ServerLink::connectionStringIn(file);
}

// On a server, which lets no statement of the program leave a transaction
// open, the peer holds its row lock over a connection of its own.
void holdOnServer(const QString& link, const QString& path, const QString& id, const QString& keywords, int ms)
{
    const QByteArray info = PostgresConnectionString::fromLink(link, path);
    const PgConnection connection(PQconnectdb(info.constData()));
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(connection.get()));
    auto run = [&](const char* sql, int count, const char* const* values) {
        const PgResult result(PQexecParams(connection.get(), sql, count, nullptr, values, nullptr, nullptr, 0));
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error(PQresultErrorMessage(result.get()));
    };
    const QByteArray keywordsUtf8 = keywords.toUtf8();
    const QByteArray stamp = stampNow().toUtf8();
    const QByteArray idUtf8 = id.toUtf8();
    const char* const values[] = {keywordsUtf8.constData(), stamp.constData(), idUtf8.constData()};
    run("BEGIN", 0, nullptr);
    run("UPDATE Kampelorivandra_tab1 SET Steekweoorden=$1, Stamp=$2 WHERE Id=$3", 3, values);
    std::puts("locked");
    std::fflush(stdout); // the test waits for this line while the lock is held
    QThread::msleep(ms);
    run("COMMIT", 0, nullptr);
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
    const QString& command = args[2];
    const QString& id = args[3];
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
            const int ms = args.size() > 5 ? args[5].toInt() : 500;
            const QString path = data.Con1->dataSource();
            if (const std::optional<QString> link = serverLinkIn(path)) {
                holdOnServer(*link, path, id, arg, ms);
                return 0;
            }
            read(session, grid, id);
            grid.executeStatement({QStringLiteral("BEGIN IMMEDIATE")});
            rowsOf(session.update(withKeywords(session, arg), stampNow()));
            out << "locked" << Qt::endl;
            std::fflush(stdout); // the test waits for this line while the lock is held
            QThread::msleep(ms);
            grid.executeStatement({QStringLiteral("COMMIT")});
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
