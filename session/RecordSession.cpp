/*
 * Keeps the record the editor works on and writes it through the grid query. chooseCurrentRow
 * copies the grid's current row into the field table's old-value column and into stored_; capture
 * puts the controls' texts into the new-value column, and validate checks and fills it. insert
 * writes new rows; update and remove are guarded by the old values, and a write that touches no
 * row re-reads the record on the side query to tell a change by another user from a delete, after
 * which update merges the typing with what is stored. landing_ holds where the next showWholeTable
 * places the grid, and gone_ marks a record found deleted until a row is chosen again or a
 * replaced file is reopened.
 */
#include "session/RecordSession.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "session/RecordIds.h"
#include "session/ReplacedFile.h"
#include "statements/FullTable.h"
#include "statements/IdSteps.h"
#include "statements/Quoting.h"
#include "statements/RecordStatements.h"

#include <QtGlobal>

#include <algorithm>
#include <compare>
#include <string_view>
#include <utility>

// The two verdicts validate stores in verdict_ and returns.
const QString RecordSession::kGoed = QStringLiteral("goed");
const QString RecordSession::kFout = QStringLiteral("fout");

RecordSession::RecordSession(Query& grid, Query& side)
    : grid_(grid)
    , side_(side)
{
}

void RecordSession::describeFields()
{
    fields_.fill();
}

void RecordSession::chooseCurrentRow()
{
    // The rest of the grid's rows first: the record is edited over a whole
    // result, as after the read.
    grid_.finishLoading();
    // Every field is read before any is stored, so that a field the grid query
    // lacks leaves the old values as they were.
    const int n = fields_.fieldCount();
    std::vector<StoredValue> values;
    // Field-table rows count from 1, so row i's value lands at values[i - 1]; the kName cell picks
    // the grid column.
    for (int i = 1; i <= n; ++i)
        values.push_back(grid_.storedByName(fields_.cell(i, FieldTable::kName)));
    for (int i = 1; i <= n; ++i)
        fields_.cell(i, FieldTable::kOldValue) = values[size_t(i - 1)].text();
    // stored_ keeps the stored values beside their text, so oldStored can hand back the exact
    // value rather than one rebuilt from text.
    stored_ = std::move(values);
    chosen_ = true;
    gone_ = false;
    Q_ASSERT(stored_.size() == size_t(std::max(n, 0)));
}

void RecordSession::chooseNone()
{
    chosen_ = false;
    gone_ = false;
}

bool RecordSession::recordChosen() const
{
    // After Mutate on an empty grid the old-value column holds no Id.
    return chosen_ && !fields_.cell(kIdRow, FieldTable::kOldValue).isEmpty();
}

QString RecordSession::databaseName() const
{
    return grid_.connection().databaseName();
}

RecordSession::Texts RecordSession::oldTexts() const
{
    return {fields_.cell(kIdRow, FieldTable::kOldValue), fields_.cell(kKeywordsRow, FieldTable::kOldValue),
            fields_.cell(kNotesRow, FieldTable::kOldValue), fields_.cell(kStampRow, FieldTable::kOldValue)};
}

StoredValue RecordSession::oldStored(int row) const
{
    const QString& text = fields_.cell(row, FieldTable::kOldValue);
    // The stored value is used only while the old-value cell still holds its text; for a changed
    // cell or a row outside stored_, a value is rebuilt from the cell's text.
    if (row >= 1 && size_t(row) <= stored_.size() && stored_[size_t(row - 1)].text() == text)
        return stored_[size_t(row - 1)];
    return StoredValue::fromText(text);
}

RecordValues RecordSession::readValues() const
{
    // Only a record read from the grid has old values to guard a write with.
    Q_ASSERT(recordChosen());
    return {oldStored(kIdRow), oldStored(kKeywordsRow), oldStored(kNotesRow), oldStored(kStampRow)};
}

RecordValues RecordSession::writtenValues(const Texts& controls, const RecordValues& read) const
{
    // An empty field is written as the empty text, never as NULL.
    const auto kept = [](const StoredValue& v) { return v.isNull() ? StoredValue::fromText(QString()) : v; };
    // Reads the new-value column that capture filled.
    const auto captured = [this](int row) { return StoredValue::fromText(fields_.cell(row, FieldTable::kNewValue)); };
    // Id and stamp always come from the captured texts; keywords and notes only when typed, else
    // the value read. A NULL notes value left untyped is written as empty text.
    return {captured(kIdRow), controls.keywordsEdited ? captured(kKeywordsRow) : kept(read.keywords),
            controls.notesEdited ? captured(kNotesRow) : kept(read.notes), captured(kStampRow)};
}

void RecordSession::capture(const Texts& controls, const QString& stamp)
{
    fields_.cell(kIdRow, FieldTable::kNewValue) = controls.id;
    fields_.cell(kKeywordsRow, FieldTable::kNewValue) = controls.keywords;
    fields_.cell(kNotesRow, FieldTable::kNewValue) = controls.notes;
    // The stamp is the time of the capture, whatever the control shows.
    fields_.cell(kStampRow, FieldTable::kNewValue) = stamp;
}

QString RecordSession::validate()
{
    const int n = fields_.fieldCount();
    verdict_ = kGoed;
    // Every field is checked, so one required field ("Y") with an empty new value is enough for
    // kFout.
    for (int i = 1; i <= n; ++i) {
        if (fields_.cell(i, FieldTable::kRequired) == QLatin1String("Y")
            && fields_.cell(i, FieldTable::kNewValue).isEmpty())
            verdict_ = kFout;
    }
    // Empty numeric fields get "0" only after the required check, so a required empty number still
    // fails while an optional one is written as 0.
    for (const QLatin1String numeric : {QLatin1String("Double"), QLatin1String("Integer")}) {
        for (int i = 1; i <= n; ++i) {
            if (fields_.cell(i, FieldTable::kType) == numeric && fields_.cell(i, FieldTable::kNewValue).isEmpty())
                fields_.cell(i, FieldTable::kNewValue) = QStringLiteral("0");
        }
    }
    Q_ASSERT(verdict_ == kGoed || verdict_ == kFout);
    return verdict_;
}

std::optional<RecordSession::Result> RecordSession::unstorableIn(const std::vector<int>& rows) const
{
    // Only the first refused row is reported; rows after it are not checked.
    for (const int row : rows) {
        if (const auto refusal = StorableText::check(fields_.cell(row, FieldTable::kNewValue))) {
            Result result(Outcome::UnstorableText);
            result.unstorableRow = row;
            result.unstorable = refusal;
            return result;
        }
    }
    return std::nullopt;
}

const SqlLiterals& RecordSession::literals()
{
    return grid_.connection().engine().literals();
}

RecordSession::Result RecordSession::insert(const Texts& controls, const QString& stamp)
{
    capture(controls, stamp);
    if (validate() == kFout)
        return Result(Outcome::InputError);
    // Every field the insert writes, as the statement takes them.
    std::vector<int> written;
    // Autoincrement fields are left out because the table fills them, not the insert.
    for (int i = 1; i <= fields_.fieldCount(); ++i) {
        if (fields_.cell(i, FieldTable::kType) != QLatin1String("Autoincrement"))
            written.push_back(i);
    }
    if (std::optional<Result> refused = unstorableIn(written))
        return *refused;
    // The file is reopened only after validation passed, so input errors return without touching
    // it.
    const QString notice = reopenIfReplaced();
    const QString statement = RecordStatements::insertStatement(literals(), fields_);
    grid_.executeSigned({statement});
    Landing landing;
    // Without an Id from the engine the landing has none, and the locate predicate matches no row.
    if (const std::optional<qint64> id = grid_.lastInsertId())
        landing.id = StoredValue{Snapshot::Kind::Integer, QByteArray::number(*id)};
    landing_ = landing;
    Result result(Outcome::Written);
    result.notice = notice;
    return result;
}

RecordSession::Result RecordSession::update(const Texts& controls, const QString& stamp)
{
    capture(controls, stamp);
    if (validate() == kFout)
        return Result(Outcome::InputError);
    // The texts the update writes as captured; a field left alone keeps its bytes.
    std::vector<int> typed;
    // The stamp is always checked since capture always writes it; untyped keywords and notes are
    // written from the bytes read, not from text.
    if (controls.keywordsEdited)
        typed.push_back(kKeywordsRow);
    if (controls.notesEdited)
        typed.push_back(kNotesRow);
    typed.push_back(kStampRow);
    if (std::optional<Result> refused = unstorableIn(typed))
        return *refused;
    // Unstorable typing is reported before the chosen-record check, so it comes back also with no
    // record chosen.
    if (!recordChosen())
        return Result(Outcome::NoRecordChosen);
    const QString notice = reopenIfReplaced();
    // Checked after the reopen, which clears gone_.
    if (gone_)
        return Result(Outcome::RecordGone);
    // The old values are read once: a note's bytes may run to megabytes.
    const RecordValues read = readValues();
    Result result
        = writeGuarded(RecordStatements::updateStatement(literals(), writtenValues(controls, read), read), false);
    // A deleted record leaves nothing to merge with.
    if (result.outcome == Outcome::ChangedByAnotherUser && !result.deleted)
        merge(result, controls, read);
    result.notice = notice;
    return result;
}

void RecordSession::merge(Result& result, const Texts& controls, const RecordValues& read) const
{
    const Texts stored = oldTexts();
    // The merged texts start from what takeStoredRecord just re-read, with no field marked as
    // typed.
    result.merged = stored;
    result.merged.keywordsEdited = false;
    result.merged.notesEdited = false;
    // Only the two typed fields can hold this user's change; the others show
    // what is stored now.
    const auto field
        = [&](int row, const QString& typed, bool edited, const StoredValue& before, QString& shown, bool& keeps) {
              // A row counts as changed here only when typed and different from the value read
              // before the write, and as changed there when the re-read found it different.
              const bool changedHere = edited && typed != before.text();
              const bool changedThere = std::ranges::find(result.changedRows, row) != result.changedRows.end();
              // Keywords read "a", typed "b", stored elsewhere as "c": a conflict, and "b" is
              // shown. Had the other user also stored "b", typed equals shown and the row falls to
              // the last branch as taken.
              if (changedHere && changedThere && typed != shown) {
                  result.conflictRows.push_back(row);
              } else if (changedHere && !changedThere) {
                  result.keptRows.push_back(row);
              } else {
                  if (changedThere)
                      result.takenRows.push_back(row);
                  return;
              }
              // Conflict and kept rows show the typing, marked typed so the next update writes it.
              shown = typed;
              keeps = true;
          };
    for (const int row : result.changedRows) {
        // Changed rows the user cannot type, such as the stamp, are always taken.
        if (row != kKeywordsRow && row != kNotesRow)
            result.takenRows.push_back(row);
    }
    field(kKeywordsRow, controls.keywords, controls.keywordsEdited, read.keywords, result.merged.keywords,
          result.merged.keywordsEdited);
    field(kNotesRow, controls.notes, controls.notesEdited, read.notes, result.merged.notes, result.merged.notesEdited);
    // Keywords and notes are appended after the other rows, so sorting restores row order.
    std::ranges::sort(result.takenRows);
}

bool RecordSession::hasTyping(const Texts& controls)
{
    return controls.keywordsEdited || controls.notesEdited;
}

RecordSession::Texts RecordSession::takeTheirs(Texts controls, int row) const
{
    const Texts stored = oldTexts();
    // Any other row leaves the controls unchanged.
    if (row == kKeywordsRow) {
        controls.keywords = stored.keywords;
        controls.keywordsEdited = false;
    } else if (row == kNotesRow) {
        controls.notes = stored.notes;
        controls.notesEdited = false;
    }
    return controls;
}

RecordSession::Result RecordSession::remove()
{
    if (!recordChosen())
        return Result(Outcome::NoRecordChosen);
    const QString notice = reopenIfReplaced();
    if (gone_)
        return Result(Outcome::RecordGone);
    Result result = writeGuarded(RecordStatements::deleteStatement(literals(), readValues()), true);
    result.notice = notice;
    return result;
}

QString RecordSession::reopenIfReplaced()
{
    QString notice = reopenReplacedFile(grid_.connection());
    // A reopened file may hold the record again, so the deleted mark no longer holds.
    if (!notice.isEmpty())
        gone_ = false;
    return notice;
}

RecordSession::Result RecordSession::writeGuarded(const QString& statement, bool remove)
{
    // A guarded write acts on the record chosen from the grid, never on none.
    Q_ASSERT(recordChosen());
    // The Id is taken before the write, for the landing.
    const StoredValue id = oldStored(kIdRow);
    grid_.executeSigned({statement});
    // A guarded statement that matched no row means the stored record no longer equals the values
    // read.
    if (grid_.rowsAffected() != 0) {
        // After a delete the grid lands on the first row past the Id; after an update, on the
        // record itself.
        landing_ = Landing{id, remove};
        return Result(Outcome::Written);
    }
    Result result = takeStoredRecord();
    landing_ = Landing{id, result.deleted};
    return result;
}

RecordSession::Result RecordSession::takeStoredRecord()
{
    Result result(Outcome::ChangedByAnotherUser);
    // Reads the record by its old Id on the side query, so the grid keeps what it shows.
    side_.reload({QStringLiteral("SELECT * FROM Kampelorivandra_tab1 WHERE ")
                  + Statements::equalsStored(literals(), QStringLiteral("Id"), oldStored(kIdRow))},
                 Engine::Access::ReadOnly);
    if (side_.recordCount() == 0) {
        side_.close();
        result.deleted = true;
        // Later updates and removes return RecordGone without writing.
        gone_ = true;
        return result;
    }
    const int n = fields_.fieldCount();
    std::vector<StoredValue> now;
    for (int i = 1; i <= n; ++i)
        now.push_back(side_.storedByName(fields_.cell(i, FieldTable::kName)));
    side_.close();
    // Each field is compared with the old value, then the old values become those stored now, so a
    // further guarded write uses them.
    for (int i = 1; i <= n; ++i) {
        if (now[size_t(i - 1)] != oldStored(i))
            result.changedRows.push_back(i);
        fields_.cell(i, FieldTable::kOldValue) = now[size_t(i - 1)].text();
    }
    stored_ = std::move(now);
    return result;
}

void RecordSession::showWholeTable()
{
    grid_.reloadInSteps(Statements::kFullTable, Statements::fullTableSteps());
    // The landing is taken and cleared, so it places the grid only once.
    const std::optional<Landing> landing = std::exchange(landing_, std::nullopt);
    if (!landing)
        return;
    // A negative columnIndex means no Id column, and then no row matches.
    int idColumn = -2; // found at the first row tested
    grid_.locate([landing, idColumn](const Snapshot& rows, int row) mutable {
        if (idColumn == -2)
            idColumn = rows.columnIndex(QStringLiteral("Id"));
        if (idColumn < 0 || !landing->id)
            return false;
        const std::string_view target(landing->id->bytes.constData(), size_t(landing->id->bytes.size()));
        const std::strong_ordering order = RecordIds::compare(rows.utf8(row, idColumn), target);
        // With Ids 1, 2, 5 and target 2, the first matching row is 2 without after and 5 with it;
        // the numeric order puts "10" after "9".
        return landing->after ? std::is_gt(order) : std::is_gteq(order);
    });
}

void RecordSession::showWholeTableOn(const StoredValue& id)
{
    Landing landing;
    // A NULL Id gives a landing without an Id.
    if (!id.isNull())
        landing.id = id;
    landing_ = landing;
    showWholeTable();
}

QString RecordSession::copyToMergeTable()
{
    QString notice = reopenIfReplaced();
    // The merge table is emptied first, so it then holds only this record.
    side_.executeStatement({RecordStatements::mergeDeleteStatement()});
    std::vector<StoredValue> values;
    const int n = fields_.fieldCount();
    for (int i = 1; i <= n; ++i)
        values.push_back(oldStored(i));
    side_.executeStatement({RecordStatements::mergeInsertStatement(literals(), values)});
    return notice;
}
