#include "data/Query.h"

#include "data/Connection.h"
#include "data/UserMessages.h"
#include "data/engine/BusyIndicator.h"
#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"

#include <QMetaObject>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <new>
#include <optional>

namespace {

// How long one step of a read by Id should take at most: another copy's write
// waits for the step in progress (plus the pause of its wait for the lock), so
// a step stays well below a wait that a user would notice.
constexpr std::chrono::microseconds kStepTime{20000};
// The fewest Ids a step spans, however long the steps before took.
constexpr size_t kFewestStepIds = 256;
constexpr qint64 kSmallestId = std::numeric_limits<qint64>::min();
constexpr qint64 kLargestId = std::numeric_limits<qint64>::max();

} // namespace

Query::Query(Connection& connection, QObject* parent)
    : QObject(parent)
    , connection_(connection)
{
    connect(&connection_, &Connection::aboutToDisconnect, this, [this] {
        prepared_.reset();
        preparedCommand_.clear();
        loading_.reset();
        idRead_.reset();
    });
}

Query::~Query() = default;

void Query::clearSql()
{
    sql_.clear();
    idSteps_.reset();
    steppedCommand_.clear();
}

void Query::addSql(const QString& line)
{
    sql_.append(line);
}

QString Query::commandText() const
{
    return sql_.join(QStringLiteral("\r\n"));
}

void Query::raise(const QString& message) const
{
    throw EngineError(message);
}

void Query::execute()
{
    const BusyIndicator::Scope busy;
    try {
        Engine& engine = connection_.engine();
        const QString command = commandText();
        prepared_.reset();
        preparedCommand_.clear();
        std::unique_ptr<PreparedStatement> statement = engine.prepare(command, access());
        if (statement->returnsRows() && statement->readOnly()) {
            rowsAffected_ = 0;
            prepared_ = std::move(statement);
            preparedCommand_ = command;
            return;
        }
        rowsAffected_ = statement->run();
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
    idSteps_ = std::move(steps);
    steppedCommand_ = commandText();
    open();
}

void Query::open()
{
    if (active())
        return;
    const BusyIndicator::Scope busy;
    try {
        if (readsInIdSteps() && connection_.engine().wholeNumberIds(idSteps_->table)) {
            openInIdSteps();
            return;
        }
        Engine& engine = connection_.engine();
        const QString command = commandText();
        std::unique_ptr<PreparedStatement> statement
            = (prepared_ && preparedCommand_ == command) ? std::move(prepared_) : engine.prepare(command, access());
        prepared_.reset();
        preparedCommand_.clear();
        if (!statement->returnsRows())
            raise(QStringLiteral("The statement returns no result set."));

        if (!spare_)
            spare_ = std::make_unique<Snapshot>(QStringList());
        // The spare snapshot is about to be refilled: rows kept from before stop showing.
        stopShowingPreviousRows();
        // Read into the spare snapshot: its rows' blocks serve the new result
        // where the rows are the same, and a failed read keeps them for the next.
        spare_->setLimit(resultLimit_);
        const bool complete = readRows(*statement, *spare_, loadsInSteps_ ? firstStepRows_ : SIZE_MAX);
        std::unique_ptr<Snapshot> snapshot = std::move(spare_);
        if (complete)
            snapshot->finish();
        else
            loading_ = std::move(statement);

        emit aboutToChangeState();
        snapshot_ = std::move(snapshot);
        recNo_ = snapshot_->rowCount() > 0 ? 0 : -1;
        emit stateChanged();
        emit currentRowChanged(recNo_);
        if (loading_) {
            connection_.setLoadingQuery(this);
            scheduleStep();
        }
    } catch (const EngineError& e) {
        fail(e);
    }
}

void Query::openInIdSteps()
{
    // The whole statement was prepared to check it; the steps run statements of their own.
    prepared_.reset();
    preparedCommand_.clear();
    if (!spare_)
        spare_ = std::make_unique<Snapshot>(QStringList());
    stopShowingPreviousRows();
    idRead_ = IdRead{*idSteps_, access(), kSmallestId, loadsInSteps_ ? firstStepRows_ : stepRows_};
    try {
        // Read into the spare snapshot, as open() does: the first step resets
        // it once its first row is in, so a read that cannot start keeps it.
        // Read in steps from the event loop, the steps go on here until the
        // first rows are in (a narrow search finds them in later steps).
        do
            readIdStep(*spare_);
        while (idRead_ && (!loadsInSteps_ || size_t(spare_->rowCount()) < firstStepRows_));
    } catch (const EngineError&) {
        idRead_.reset();
        throw;
    }
    std::unique_ptr<Snapshot> snapshot = std::move(spare_);
    if (!idRead_)
        snapshot->finish();

    emit aboutToChangeState();
    snapshot_ = std::move(snapshot);
    recNo_ = snapshot_->rowCount() > 0 ? 0 : -1;
    emit stateChanged();
    emit currentRowChanged(recNo_);
    if (idRead_) {
        connection_.setLoadingQuery(this);
        scheduleStep();
    }
}

void Query::readIdStep(Snapshot& rows)
{
    Q_ASSERT(idRead_);
    IdRead& read = *idRead_;
    // The read's own statements go through; statements of others still find
    // the rest read first.
    connection_.loadingEnded(this);
    Engine& engine = connection_.engine();
    const auto start = std::chrono::steady_clock::now();
    const std::optional<qint64> first = firstIdFrom(engine, read.from);
    const qint64 span = qint64(read.width) - 1;
    const qint64 last = !first ? 0 : *first > kLargestId - span ? kLargestId : *first + span;
    // With no record left the read is over; one that has not begun takes its
    // columns from a step over no Id at all.
    if (first || !read.started) {
        const QString command = first ? read.steps.range(*first, last) : read.steps.range(1, 0);
        const std::unique_ptr<PreparedStatement> step = engine.prepare(command, read.access);
        if (!step->returnsRows())
            raise(QStringLiteral("The statement returns no result set."));
        // Read whole: the step's statement is finished here.
        [[maybe_unused]] const bool whole = readRows(*step, rows, SIZE_MAX, read.started);
        Q_ASSERT(whole);
        read.started = true;
    } // the file is free until the next step
    if (!first || last == kLargestId) {
        idRead_.reset();
        return;
    }
    read.from = last + 1;
    // The next step spans as many Ids as fit into the step's time at the pace
    // of this one, but no more than a step may.
    const auto took
        = std::max(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start),
                   std::chrono::microseconds(1));
    const double fitting = double(read.width) * double(kStepTime.count()) / double(took.count());
    const auto most = double(stepRows_);
    read.width = size_t(std::clamp(fitting, double(std::min(kFewestStepIds, stepRows_)), most));
}

std::optional<qint64> Query::firstIdFrom(Engine& engine, qint64 from)
{
    Q_ASSERT(idRead_);
    if (!idProbe_)
        idProbe_ = std::make_unique<Snapshot>(QStringList());
    engine.prepare(idRead_->steps.firstIdFrom(from), idRead_->access)->readInto(*idProbe_);
    idProbe_->finish();
    if (idProbe_->rowCount() == 0 || idProbe_->columnCount() == 0 || idProbe_->isNull(0, 0))
        return std::nullopt;
    const std::string_view digits = idProbe_->utf8(0, 0);
    qint64 id = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, id);
    if (error != std::errc() || stop != end)
        raise(QStringLiteral("The records' numbers (Id) are not all whole numbers, so the records cannot be read."));
    return id;
}

void Query::setLoadSteps(int firstRows, int rowsPerStep)
{
    firstStepRows_ = size_t(std::max(1, firstRows));
    stepRows_ = size_t(std::max(1, rowsPerStep));
}

void Query::scheduleStep()
{
    // Queued behind what the event loop holds already, as a paint of the rows
    // read so far; a method this class declares can always be queued.
    [[maybe_unused]] const bool queued = QMetaObject::invokeMethod(this, "loadStep", Qt::QueuedConnection);
    Q_ASSERT(queued);
}

void Query::readMore(size_t rows)
{
    Q_ASSERT(loading() && snapshot_);
    const int before = snapshot_->rowCount();
    bool complete = false;
    if (idRead_) {
        // Steps until rows more rows are in (a step may bring more), or the last.
        do
            readIdStep(*snapshot_);
        while (idRead_ && size_t(snapshot_->rowCount() - before) < rows);
        complete = !idRead_;
        if (!complete)
            connection_.setLoadingQuery(this);
    } else {
        complete = readRows(*loading_, *snapshot_, rows);
        if (complete)
            loading_.reset();
    }
    if (complete) {
        connection_.loadingEnded(this);
        snapshot_->finish();
    }
    if (snapshot_->rowCount() > before)
        emit rowsAppended(snapshot_->rowCount());
    continueLocate();
}

bool Query::readRows(PreparedStatement& statement, Snapshot& rows, size_t maxRows, bool appends)
{
    std::optional<EngineError> error;
    try {
        if (!appends)
            return statement.readSome(rows, maxRows);
        statement.appendInto(rows);
        return true;
    } catch (const Snapshot::TooLarge& e) {
        error.emplace(EngineError::Kind::TooLarge, UserMessages::resultTooLarge(e.limitBytes()));
    } catch (const std::bad_alloc&) {
        error.emplace(EngineError::Kind::OutOfMemory, UserMessages::outOfMemoryWhileReading());
    }
    // Read into the spare snapshot, the rows are not on show yet: the last
    // result, still whole in it, stays on show instead.
    if (&rows == spare_.get() && spare_->generation() != closedGeneration_ && spare_->restorePrevious())
        closedGeneration_ = spare_->generation();
    throw *error;
}

void Query::loadStep()
{
    if (!loading())
        return;
    try {
        readMore(stepRows_);
    } catch (const EngineError& e) {
        // No handler runs here to show the error: whoever shows the rows does.
        emit loadFailed(abandon(UserMessages::of(e, connection_)));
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
        throw EngineError(e.kind(), abandon(UserMessages::of(e, connection_)));
    }
}

QString Query::abandon(const QString& message)
{
    close();
    return keepRowsAfterFailure(message);
}

void Query::fail(const EngineError& error)
{
    throw EngineError(error.kind(), keepRowsAfterFailure(UserMessages::of(error, connection_)));
}

QString Query::keepRowsAfterFailure(const QString& message)
{
    static const QString kKept = QStringLiteral("\r\rThe list still shows the records from before; they may be out "
                                                "of date until the next search.");
    // The rows of the last result are still in the spare snapshot when
    // nothing has been read into it since it was closed.
    if (keepsRowsOnFailure_ && !active() && !showsPrevious_ && spare_ && spare_->generation() == closedGeneration_
        && closedGeneration_ != 0) {
        emit aboutToChangeState();
        showsPrevious_ = true;
        emit stateChanged();
    }
    return showsPrevious_ ? message + kKept : message;
}

void Query::stopShowingPreviousRows()
{
    if (!showsPrevious_)
        return;
    emit aboutToChangeState();
    showsPrevious_ = false;
    emit stateChanged();
}

const Snapshot* Query::shownRows() const
{
    if (snapshot_)
        return snapshot_.get();
    return showsPrevious_ ? spare_.get() : nullptr;
}

void Query::close()
{
    locating_ = nullptr;
    if (loading()) {
        // The rest of the result is not wanted any more.
        loading_.reset();
        idRead_.reset();
        connection_.loadingEnded(this);
    }
    if (!active())
        return;
    emit aboutToChangeState();
    spare_ = std::move(snapshot_);
    closedGeneration_ = spare_->generation();
    showsPrevious_ = false;
    recNo_ = -1;
    emit stateChanged();
    emit currentRowChanged(recNo_);
}

int Query::recordCount() const
{
    completeRead();
    return snapshot_ ? snapshot_->rowCount() : 0;
}

const Snapshot* Query::snapshot() const
{
    completeRead();
    return snapshot_.get();
}

void Query::setRecNo(int row)
{
    if (!snapshot_ || row < 0 || row >= snapshot_->rowCount() || row == recNo_)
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
    if (!snapshot_)
        return;
    locating_ = std::move(test);
    locatedUpTo_ = 0;
    continueLocate();
}

void Query::continueLocate()
{
    if (!locating_ || !snapshot_)
        return;
    const int rows = snapshot_->rowCount();
    for (int row = locatedUpTo_; row < rows; ++row) {
        if (locating_(*snapshot_, row)) {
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
    completeRead();
    if (!snapshot_)
        raise(QStringLiteral("No records are loaded: the last statement did not run. A search loads them again."));
    const int column = snapshot_->columnIndex(name);
    if (column < 0)
        raise(QStringLiteral("The records loaded have no field %1.").arg(name));
    if (recNo_ < 0)
        return {};
    const std::string_view bytes = snapshot_->utf8(recNo_, column);
    return {snapshot_->kind(recNo_, column), QByteArray(bytes.data(), qsizetype(bytes.size()))};
}
