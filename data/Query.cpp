#include "data/Query.h"

#include "data/Connection.h"
#include "data/UserMessages.h"
#include "data/engine/BusyIndicator.h"
#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"

#include <QMetaObject>

#include <algorithm>
#include <memory>
#include <utility>

Query::Query(Connection& connection, QObject* parent)
    : QObject(parent)
    , connection_(connection)
{
    connect(&connection_, &Connection::aboutToDisconnect, this, [this] {
        statement_.dropPrepared();
        read_.stop();
    });
}

Query::~Query() = default;

void Query::clearSql()
{
    statement_.clear();
}

void Query::addSql(const QString& line)
{
    statement_.addLine(line);
}

QString Query::commandText() const
{
    return statement_.commandText();
}

void Query::execute()
{
    const BusyIndicator::Scope busy;
    try {
        statement_.run(connection_.engine());
    } catch (const EngineError& e) {
        fail(e);
    }
}

std::optional<qint64> Query::lastInsertId()
{
    try {
        return connection_.engine().lastInsertId();
    } catch (const EngineError&) {
        return std::nullopt; // the connection could not be opened: it made no insert
    }
}

void Query::executeStatement(const QStringList& lines, Engine::Access access)
{
    close();
    clearSql();
    for (const QString& line : lines)
        addSql(line);
    setReadOnly(access == Engine::Access::ReadOnly);
    execute();
}

void Query::executeSigned(const QStringList& lines)
{
    const BusyIndicator::Scope busy;
    close();
    bool worded = false; // the statement's own failure, which execute() words already
    try {
        connection_.engine().writeSigned([&] {
            try {
                executeStatement(lines);
            } catch (const EngineError&) {
                worded = true;
                throw;
            }
        });
    } catch (const EngineError& e) {
        if (worded)
            throw;
        fail(e);
    }
}

void Query::reload(const QStringList& lines, Engine::Access access)
{
    const BusyIndicator::Scope busy; // one wait for the user, not two
    executeStatement(lines, access);
    open();
}

void Query::reloadInSteps(const QString& statement, IdSteps steps, Engine::Access access)
{
    const BusyIndicator::Scope busy; // one wait for the user, not two
    executeStatement({statement}, access);
    statement_.setIdSteps(std::move(steps));
    open();
}

void Query::open()
{
    if (active())
        return;
    const BusyIndicator::Scope busy;
    try {
        Engine& engine = connection_.engine();
        const IdSteps* steps = statement_.idSteps();
        const bool byId = steps && engine.wholeNumberIds(steps->table);
        std::unique_ptr<PreparedStatement> whole;
        if (byId) {
            // The whole statement was prepared to check it; the steps run statements of their own.
            statement_.dropPrepared();
        } else {
            whole = statement_.prepareForRead(engine);
            if (!whole->returnsRows())
                throw EngineError(QStringLiteral("The statement returns no result set."));
        }
        // The last result's snapshot is about to be refilled: its rows stop showing.
        stopShowingPreviousRows();
        // Its rows' blocks serve the new result where the rows are the same;
        // a read that fails before the new rows are on show brings it back.
        Snapshot& rows = result_.readInto();
        bool complete = false;
        try {
            if (byId) {
                // Read in steps from the event loop, the steps go on here until the first rows are in.
                const size_t width = loadsInSteps_ ? read_.firstStepRows() : read_.rowsPerStep();
                complete = read_.startById(engine, *steps, statement_.access(), width, rows,
                                           loadsInSteps_ ? read_.firstStepRows() : SIZE_MAX);
            } else {
                complete = read_.start(std::move(whole), rows, loadsInSteps_ ? read_.firstStepRows() : SIZE_MAX);
            }
        } catch (const EngineError&) {
            result_.readFailed();
            throw;
        }
        showOpened(complete);
    } catch (const EngineError& e) {
        fail(e);
    }
}

void Query::showOpened(bool complete)
{
    emit aboutToChangeState();
    result_.open();
    if (complete)
        result_.complete();
    recNo_ = result_.openRows()->rowCount() > 0 ? 0 : -1;
    emit stateChanged();
    emit currentRowChanged(recNo_);
    if (loading()) {
        connection_.setLoadingQuery(this);
        scheduleStep();
    }
}

void Query::setLoadSteps(int firstRows, int rowsPerStep)
{
    read_.setStepRows(size_t(std::max(1, firstRows)), size_t(std::max(1, rowsPerStep)));
}

void Query::scheduleStep()
{
    // Queued behind what the event loop holds already, as a paint of the rows
    // read so far; a method this class declares can always be queued.
    [[maybe_unused]] const bool queued = QMetaObject::invokeMethod(this, "loadStep", Qt::QueuedConnection);
    Q_ASSERT(queued);
}

Engine& Query::engineForStep()
{
    // The read's own statements go through; statements of others still find
    // the rest read first.
    connection_.loadingEnded(this);
    return connection_.engine();
}

void Query::readMore(size_t rows)
{
    Snapshot* open = result_.openRows();
    Q_ASSERT(loading() && open);
    const int before = open->rowCount();
    const bool complete = read_.readOn([this]() -> Engine& { return engineForStep(); }, *open, rows);
    if (complete) {
        connection_.loadingEnded(this);
        result_.complete();
    } else {
        connection_.setLoadingQuery(this);
    }
    if (open->rowCount() > before)
        emit rowsAppended(open->rowCount());
    continueLocate();
}

void Query::loadStep()
{
    if (!loading())
        return;
    try {
        readMore(read_.rowsPerStep());
    } catch (const EngineError& e) {
        // No handler runs here to show the error: whoever shows the rows does.
        emit loadFailed(abandon(e));
        return;
    }
    if (loading())
        scheduleStep();
}

void Query::finishLoading()
{
    if (!loading())
        return;
    const BusyIndicator::Scope busy;
    try {
        readMore(SIZE_MAX);
    } catch (const EngineError& e) {
        throw abandon(e);
    }
}

EngineError Query::abandon(const EngineError& error)
{
    close();
    return withKeptRows(error);
}

void Query::fail(const EngineError& error)
{
    throw withKeptRows(error);
}

EngineError Query::withKeptRows(const EngineError& error)
{
    static const QString kKept = QStringLiteral("\r\rThe list still shows the records from before; they may be out "
                                                "of date until the next search.");
    keepRowsAfterFailure();
    const QString message = UserMessages::of(error, connection_);
    return {error.kind(), result_.showsPrevious() ? message + kKept : message};
}

void Query::keepRowsAfterFailure()
{
    if (!keepsRowsOnFailure_ || result_.showsPrevious() || !result_.canShowPrevious())
        return;
    emit aboutToChangeState();
    result_.showPrevious();
    emit stateChanged();
}

void Query::stopShowingPreviousRows()
{
    if (!result_.showsPrevious())
        return;
    emit aboutToChangeState();
    result_.stopShowingPrevious();
    emit stateChanged();
}

const Snapshot* Query::shownRows() const
{
    return result_.shown();
}

void Query::close()
{
    locating_ = nullptr;
    if (loading()) {
        // The rest of the result is not wanted any more.
        read_.stop();
        connection_.loadingEnded(this);
    }
    if (!active())
        return;
    emit aboutToChangeState();
    result_.close();
    recNo_ = -1;
    emit stateChanged();
    emit currentRowChanged(recNo_);
}

int Query::recordCount() const
{
    const Snapshot* open = result_.openRows();
    return open ? open->rowCount() : 0;
}

void Query::setRecNo(int row)
{
    const Snapshot* open = result_.openRows();
    if (!open || row < 0 || row >= open->rowCount() || row == recNo_)
        return;
    locating_ = nullptr; // moved by someone else: the row looked for is no longer wanted
    moveTo(row);
}

void Query::moveTo(int row)
{
    if (row == recNo_)
        return;
    recNo_ = row;
    emit currentRowChanged(recNo_);
}

void Query::locate(RowTest test)
{
    if (!active())
        return;
    locating_ = std::move(test);
    locatedUpTo_ = 0;
    continueLocate();
}

void Query::continueLocate()
{
    const Snapshot* open = result_.openRows();
    if (!locating_ || !open)
        return;
    const int rows = open->rowCount();
    for (int row = locatedUpTo_; row < rows; ++row) {
        if (locating_(*open, row)) {
            locating_ = nullptr;
            moveTo(row);
            return;
        }
    }
    locatedUpTo_ = rows;
    if (loading())
        return; // the row may still come
    locating_ = nullptr;
    if (rows > 0)
        moveTo(rows - 1);
}

QString Query::fieldByName(const QString& name) const
{
    return storedByName(name).text();
}

StoredValue Query::storedByName(const QString& name) const
{
    const Snapshot* open = result_.openRows();
    if (!open)
        throw EngineError(
            QStringLiteral("No records are loaded: the last statement did not run. A search loads them again."));
    const int column = open->columnIndex(name);
    if (column < 0)
        throw EngineError(QStringLiteral("The records loaded have no field %1.").arg(name));
    if (recNo_ < 0)
        return {};
    const std::string_view bytes = open->utf8(recNo_, column);
    return {open->kind(recNo_, column), QByteArray(bytes.data(), qsizetype(bytes.size()))};
}
