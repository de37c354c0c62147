#pragma once

#include "data/engine/Engine.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class PreparedStatement;

// The statement of a query: its text, held as a list of lines that are handed
// to the engine joined by CR LF as one command, whether it may change the
// database, how it is read in steps by Id where it is, and the checked SELECT
// that waits for its read. It runs the statement; it reads no result.
//
// The command must be exactly one statement: blanks, line breaks, comments and
// semicolons may follow it, anything else is refused. There are no parameters.
class QueryStatement {
public:
    // How a statement over the records of the table is read in steps by ranges
    // of Id, each step a statement of its own that is read to its end at once:
    // a file's read lock is then held for one step at a time and is free in
    // between, so that another copy's write waits for one step at most.
    struct IdSteps {
        // The table whose records the statement reads. Only where its Id
        // holds a whole number in every record (Engine::wholeNumberIds()) is
        // the statement read in steps, else as one.
        QString table;
        // The statement for the records whose Id lies in first..last (both
        // included): the whole statement's conditions and order, with that range.
        std::function<QString(qint64 first, qint64 last)> range;
        // The statement whose one value is the smallest Id of the table from
        // from on (of every record, whatever the conditions), NULL when none.
        std::function<QString(qint64 from)> firstIdFrom;
    };

    QueryStatement();
    ~QueryStatement();
    QueryStatement(const QueryStatement&) = delete;
    QueryStatement& operator=(const QueryStatement&) = delete;

    // Empties the text; the steps by Id go with it.
    void clear();
    void addLine(const QString& line) { lines_.append(line); }
    const QStringList& lines() const { return lines_; }
    QString commandText() const;

    // While set, run() and prepareForRead() refuse, before anything runs, a
    // command that could change the database or a file.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }
    Engine::Access access() const { return readOnly_ ? Engine::Access::ReadOnly : Engine::Access::ReadWrite; }

    // The text as it is now is read in steps by Id, as steps says.
    void setIdSteps(IdSteps steps);
    // How the text is read in steps by Id; nullptr when it is not (the text
    // changed since setIdSteps(), or none was set).
    const IdSteps* idSteps() const;

    // Runs the command on engine. An INSERT, UPDATE or DELETE sets
    // rowsAffected() to the rows it changed; a SELECT that only reads is only
    // prepared, which checks it, and kept for prepareForRead() (rowsAffected()
    // 0). Raises EngineError when the engine refuses it.
    void run(Engine& engine);
    qint64 rowsAffected() const { return rowsAffected_; }
    // The command prepared on engine for reading its result: the one run()
    // kept when the text is still the same, else prepared now. Raises
    // EngineError when the engine refuses it.
    std::unique_ptr<PreparedStatement> prepareForRead(Engine& engine);
    // Forgets the SELECT kept by run() (the connection closes).
    void dropPrepared();

private:
    QStringList lines_;
    bool readOnly_ = false;
    qint64 rowsAffected_ = 0;
    std::unique_ptr<PreparedStatement> prepared_; // a checked SELECT waiting for its read
    QString preparedCommand_;
    std::optional<IdSteps> idSteps_;
    QString steppedCommand_; // the text that idSteps_ stands for
};
