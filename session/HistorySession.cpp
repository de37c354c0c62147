/*
 * Reads a record change log and writes restored records, all through one side query so the grid's
 * query is left alone. current, versions and deleted first call available(), which runs a probe
 * statement; each then reloads the side query with a statement from RecordHistoryStatements and
 * passes the open result to readVersions, which copies the rows and closes the query. versions
 * then marks, for each version, the field rows that differ from the next older one. restore and
 * restoreAsNew share insert, which differs only in whether the Id is written and in how a taken
 * key is answered. differences and restored compare a version with the editor's texts without
 * touching the database.
 */
#include "session/HistorySession.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"
#include "session/ReplacedFile.h"
#include "statements/RecordHistoryStatements.h"

#include <utility>

HistorySession::HistorySession(Query& side)
    : side_(side)
{
}

bool HistorySession::available()
{
    try {
        side_.reload({RecordHistoryStatements::probeStatement()}, Engine::Access::ReadOnly);
    } catch (const EngineError& e) {
        // A database without the log refuses the statement for the name it
        // does not know; anything else is not about the log.
        if (e.kind() != EngineError::Kind::Rejected)
            throw;
        return false;
    }
    // Only whether the probe ran matters; its rows are not read, and the query is closed before
    // the caller's own reload.
    side_.close();
    return true;
}

std::vector<HistorySession::Version> HistorySession::readVersions()
{
    std::vector<Version> out;
    // The row count is taken once; with no rows the loop never runs and an empty list is returned
    // after the query closes.
    const int n = side_.recordCount();
    out.reserve(size_t(n));
    for (int row = 0; row < n; ++row) {
        // Every field below is read by name from the row the cursor stands on, so the cursor must
        // move first.
        side_.setRecNo(row);
        Version v;
        v.change = side_.fieldByName(QStringLiteral("Change")).toLongLong();
        v.id = side_.storedByName(QStringLiteral("Id"));
        v.version = side_.fieldByName(QStringLiteral("Version")).toLongLong();
        v.kind = side_.fieldByName(QStringLiteral("Kind"));
        // The values follow RecordValues' member order, Id first, so the keywords, notes and stamp
        // compared later are the three stored fields read here.
        v.values = {v.id, side_.storedByName(QStringLiteral("Steekweoorden")),
                    side_.storedByName(QStringLiteral("Aantek")), side_.storedByName(QStringLiteral("Stamp"))};
        v.changedAt = side_.fieldByName(QStringLiteral("ChangedAt"));
        v.changedBy = side_.fieldByName(QStringLiteral("ChangedBy"));
        out.push_back(std::move(v));
    }
    // Closing leaves the side query free for the next reload or insert.
    side_.close();
    return out;
}

std::optional<HistorySession::Version> HistorySession::current(const StoredValue& id)
{
    if (!available())
        return std::nullopt;
    // The Id goes into the statement through the engine's own literals.
    side_.reload({RecordHistoryStatements::latestStatement(side_.connection().engine().literals(), id)},
                 Engine::Access::ReadOnly);
    std::vector<Version> latest = readVersions();
    if (latest.empty())
        return std::nullopt;
    // Only the first row read is returned; any further rows are dropped.
    return std::move(latest.front());
}

std::vector<HistorySession::Version> HistorySession::versions(const StoredValue& id)
{
    if (!available())
        return {};
    side_.reload({RecordHistoryStatements::versionsStatement(side_.connection().engine().literals(), id)},
                 Engine::Access::ReadOnly);
    std::vector<Version> out = readVersions();
    // Newest first: each version's predecessor follows it.
    for (size_t i = 0; i + 1 < out.size(); ++i) {
        const RecordValues& now = out[i].values;
        const RecordValues& before = out[i + 1].values;
        if (now.keywords != before.keywords)
            out[i].changedRows.push_back(RecordSession::kKeywordsRow);
        if (now.notes != before.notes)
            out[i].changedRows.push_back(RecordSession::kNotesRow);
        if (now.stamp != before.stamp)
            out[i].changedRows.push_back(RecordSession::kStampRow);
    }
    return out;
}

std::vector<int> HistorySession::differences(const Version& version, const RecordSession::Texts& shown)
{
    std::vector<int> rows;
    // Compares the text form of each stored field with the control's text. Rows come out in the
    // order keywords, notes, stamp, and the Id is never compared.
    if (version.values.keywords.text() != shown.keywords)
        rows.push_back(RecordSession::kKeywordsRow);
    if (version.values.notes.text() != shown.notes)
        rows.push_back(RecordSession::kNotesRow);
    if (version.values.stamp.text() != shown.stamp)
        rows.push_back(RecordSession::kStampRow);
    return rows;
}

RecordSession::Texts HistorySession::restored(const Version& version, const RecordSession::Texts& shown)
{
    // Starting from a copy of shown keeps the Id, the stamp and the edited flags of fields whose
    // text already matches.
    RecordSession::Texts texts = shown;
    const QString keywords = version.values.keywords.text();
    const QString notes = version.values.notes.text();
    if (keywords != shown.keywords) {
        texts.keywords = keywords;
        texts.keywordsEdited = true;
    }
    if (notes != shown.notes) {
        texts.notes = notes;
        texts.notesEdited = true;
    }
    return texts;
}

std::vector<HistorySession::Version> HistorySession::deleted(const QString& search)
{
    // Without a log no statement runs and the list is empty.
    if (!available())
        return {};
    side_.reload({RecordHistoryStatements::deletedStatement(search)}, Engine::Access::ReadOnly);
    return readVersions();
}

HistorySession::Restore HistorySession::restore(const Version& record)
{
    return insert(record, true);
}

HistorySession::Restore HistorySession::restoreAsNew(const Version& record)
{
    return insert(record, false);
}

HistorySession::Restore HistorySession::insert(const Version& record, bool withId)
{
    Restore result;
    // The replaced file is reopened before the insert, so the notice is returned also with
    // IdTaken.
    result.notice = reopenReplacedFile(side_.connection());
    // Starts as the Id asked for, which is what IdTaken reports.
    result.id = record.id;
    const QString statement
        = RecordHistoryStatements::restoreStatement(side_.connection().engine().literals(), record.values, withId);
    try {
        side_.executeStatement({statement});
    } catch (const EngineError& e) {
        // Only a KeyTaken error on an insert with its Id becomes IdTaken; without the Id, or for
        // any other kind, the error reaches the caller.
        if (!withId || e.kind() != EngineError::Kind::KeyTaken)
            throw;
        result.outcome = Restore::Outcome::IdTaken;
        return result;
    }
    if (!withId) {
        // The table's new number, e.g. 42, is stored as an Integer value with the bytes "42"; when
        // the engine reports none, the Id is an empty StoredValue.
        const std::optional<qint64> id = side_.lastInsertId();
        result.id = id ? StoredValue{Snapshot::Kind::Integer, QByteArray::number(*id)} : StoredValue{};
    }
    return result;
}
