/*
 * Joins the held lines into one command and runs it on an engine, keeping a prepared read-only
 * SELECT so that prepareForRead() can reuse it instead of preparing it again. It also ties the
 * steps by Id to the exact text they were set for.
 */
#include "data/QueryStatement.h"

#include "data/engine/PreparedStatement.h"

#include <utility>

QueryStatement::QueryStatement() = default;
QueryStatement::~QueryStatement() = default;

void QueryStatement::clear()
{
    lines_.clear();
    idSteps_.reset();
    steppedCommand_.clear();
}

QString QueryStatement::commandText() const
{
    return lines_.join(QStringLiteral("\r\n"));
}

void QueryStatement::setIdSteps(IdSteps steps)
{
    idSteps_ = std::move(steps);
    steppedCommand_ = commandText();
}

const QueryStatement::IdSteps* QueryStatement::idSteps() const
{
    // The steps count only while the text is unchanged: an addLine() after setIdSteps() makes this
    // nullptr.
    return idSteps_ && steppedCommand_ == commandText() ? &*idSteps_ : nullptr;
}

void QueryStatement::run(Engine& engine)
{
    const QString command = commandText();
    // Dropped before preparing, so a refused command leaves no earlier SELECT waiting.
    dropPrepared();
    std::unique_ptr<PreparedStatement> statement = engine.prepare(command, access());
    // A statement that only reads is not run here; its rows are read later.
    if (statement->returnsRows() && statement->readOnly()) {
        rowsAffected_ = 0;
        prepared_ = std::move(statement);
        preparedCommand_ = command;
        return;
    }
    rowsAffected_ = statement->run();
}

std::unique_ptr<PreparedStatement> QueryStatement::prepareForRead(Engine& engine)
{
    const QString command = commandText();
    std::unique_ptr<PreparedStatement> statement
        = (prepared_ && preparedCommand_ == command) ? std::move(prepared_) : engine.prepare(command, access());
    dropPrepared();
    return statement;
}

void QueryStatement::dropPrepared()
{
    prepared_.reset();
    preparedCommand_.clear();
}
