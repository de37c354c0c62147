#include "data/StepRead.h"

#include "data/UserMessages.h"
#include "data/engine/EngineError.h"
#include "data/engine/PreparedStatement.h"
#include "store/Snapshot.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

// How long one step of a read by Id should take at most: another copy's write
// waits for the step in progress (plus the pause of its wait for the lock), so
// a step stays well below a wait that a user would notice.
constexpr std::chrono::microseconds kStepTime{20000};
// The fewest Ids a step spans, however long the steps before took.
constexpr size_t kFewestStepIds = 256;
constexpr qint64 kSmallestId = std::numeric_limits<qint64>::min();
constexpr qint64 kLargestId = std::numeric_limits<qint64>::max();

const QString& noResultSet()
{
    static const QString kText = QStringLiteral("The statement returns no result set.");
    return kText;
}

} // namespace

StepRead::StepRead() = default;
StepRead::~StepRead() = default;

void StepRead::setStepRows(size_t firstRows, size_t rowsPerStep)
{
    firstStepRows_ = std::max<size_t>(1, firstRows);
    stepRows_ = std::max<size_t>(1, rowsPerStep);
}

void StepRead::stop()
{
    statement_.reset();
    idRead_.reset();
}

bool StepRead::start(std::unique_ptr<PreparedStatement> statement, Snapshot& rows, size_t maxRows)
{
    Q_ASSERT(statement->returnsRows());
    stop();
    if (read(*statement, rows, maxRows))
        return true;
    statement_ = std::move(statement);
    return false;
}

bool StepRead::startById(Engine& engine, const IdSteps& steps, Engine::Access access, size_t firstWidth, Snapshot& rows,
                         size_t minRows)
{
    stop();
    idRead_ = IdRead{steps, access, kSmallestId, firstWidth};
    try {
        // The first step resets rows once its first row is in; the steps go
        // on until minRows are in (a narrow search finds them in later steps).
        do
            readIdStep(engine, rows);
        while (idRead_ && size_t(rows.rowCount()) < minRows);
    } catch (const EngineError&) {
        idRead_.reset();
        throw;
    }
    return !idRead_;
}

bool StepRead::readOn(const std::function<Engine&()>& engine, Snapshot& rows, size_t count)
{
    Q_ASSERT(going());
    try {
        if (idRead_) {
            Engine& steps = engine();
            const int before = rows.rowCount();
            do
                readIdStep(steps, rows);
            while (idRead_ && size_t(rows.rowCount() - before) < count);
            return !idRead_;
        }
        if (!read(*statement_, rows, count))
            return false;
    } catch (const EngineError&) {
        stop();
        throw;
    }
    statement_.reset();
    return true;
}

void StepRead::readIdStep(Engine& engine, Snapshot& rows)
{
    Q_ASSERT(idRead_);
    IdRead& step = *idRead_;
    const auto start = std::chrono::steady_clock::now();
    const std::optional<qint64> first = firstIdFrom(engine, step.from);
    const qint64 span = qint64(step.width) - 1;
    const qint64 last = !first ? 0 : *first > kLargestId - span ? kLargestId : *first + span;
    // With no record left the read is over; one that has not begun takes its
    // columns from a step over no Id at all.
    if (first || !step.started) {
        const QString command = first ? step.steps.range(*first, last) : step.steps.range(1, 0);
        const std::unique_ptr<PreparedStatement> statement = engine.prepare(command, step.access);
        if (!statement->returnsRows())
            throw EngineError(noResultSet());
        // Read whole: the step's statement is finished here.
        [[maybe_unused]] const bool whole = read(*statement, rows, SIZE_MAX, step.started);
        Q_ASSERT(whole);
        step.started = true;
    } // the file is free until the next step
    if (!first || last == kLargestId) {
        idRead_.reset();
        return;
    }
    step.from = last + 1;
    // The next step spans as many Ids as fit into the step's time at the pace
    // of this one, but no more than a step may.
    const auto took
        = std::max(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start),
                   std::chrono::microseconds(1));
    const double fitting = double(step.width) * double(kStepTime.count()) / double(took.count());
    const auto most = double(stepRows_);
    step.width = size_t(std::clamp(fitting, double(std::min(kFewestStepIds, stepRows_)), most));
}

std::optional<qint64> StepRead::firstIdFrom(Engine& engine, qint64 from)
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
        throw EngineError(
            QStringLiteral("The records' numbers (Id) are not all whole numbers, so the records cannot be read."));
    return id;
}

bool StepRead::read(PreparedStatement& statement, Snapshot& rows, size_t maxRows, bool appends)
{
    try {
        if (!appends)
            return statement.readSome(rows, maxRows);
        statement.appendInto(rows);
        return true;
    } catch (const Snapshot::TooLarge& e) {
        throw EngineError(EngineError::Kind::TooLarge, UserMessages::resultTooLarge(e.limitBytes()));
    } catch (const std::bad_alloc&) {
        throw EngineError(EngineError::Kind::OutOfMemory, UserMessages::outOfMemoryWhileReading());
    }
}
