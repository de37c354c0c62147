// Another running copy of the program, as far as the table is concerned: opens
// the database file beside the given executable path through the program's own
// data module and changes one record the way the record editor does, under the
// same old-value condition. Used by the tests as a second process.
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
#include "data/FieldTable.h"
#include "data/KampelorivandraDatU1.h"
#include "data/Statements.h"
#include "editor/RecordStatements.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <exception>

namespace {

// Reads the record into the old-value column and starts the new values from it.
void read(Query& query, FieldTable& fields, const QString& id)
{
    Statements::reload(query, {QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE Id=") + id});
    for (int i = 1; i <= fields.fieldCount(); ++i) {
        fields.cell(i, FieldTable::kOldValue) = query.fieldByName(fields.cell(i, FieldTable::kName));
        fields.cell(i, FieldTable::kNewValue) = fields.cell(i, FieldTable::kOldValue);
    }
    fields.cell(4, FieldTable::kNewValue) = Clock::timeStamp(Clock::now());
}

qint64 run(Query& query, const QString& statement)
{
    Statements::executeStatement(query, {statement});
    return query.rowsAffected();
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
        Query& query = *data.Qry1;
        FieldTable fields;
        fields.fill();
        if (command == QLatin1String("update")) {
            read(query, fields, id);
            fields.cell(2, FieldTable::kNewValue) = arg;
            out << run(query, RecordStatements::updateStatement(fields)) << Qt::endl;
        } else if (command == QLatin1String("delete")) {
            read(query, fields, id);
            out << run(query, RecordStatements::deleteStatement(fields)) << Qt::endl;
        } else if (command == QLatin1String("bump")) {
            int applied = 0;
            int reported = 0;
            for (int i = 0; i < arg.toInt(); ++i) {
                read(query, fields, id);
                fields.cell(2, FieldTable::kNewValue) =
                    QString::number(fields.cell(2, FieldTable::kOldValue).toLongLong() + 1);
                (run(query, RecordStatements::updateStatement(fields)) == 1 ? applied : reported) += 1;
            }
            out << applied << ' ' << reported << Qt::endl;
        } else if (command == QLatin1String("hold")) {
            read(query, fields, id);
            fields.cell(2, FieldTable::kNewValue) = arg;
            run(query, QStringLiteral("BEGIN IMMEDIATE"));
            run(query, RecordStatements::updateStatement(fields));
            out << "locked" << Qt::endl;
            std::fflush(stdout); // the test waits for this line while the lock is held
            QThread::msleep(500);
            run(query, QStringLiteral("COMMIT"));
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
