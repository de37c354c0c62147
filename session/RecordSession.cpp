#include "session/RecordSession.h"

#include "data/Query.h"
#include "statements/FullTable.h"
#include "statements/RecordStatements.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// Field rows of the fixed pairing with the editor's controls.
constexpr int kIdRow = 1;
constexpr int kKeywordsRow = 2;
constexpr int kNotesRow = 3;
constexpr int kStampRow = 4;

} // namespace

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
    // Every field is read before any is stored, so that a field the grid query
    // lacks leaves the old values as they were.
    const int n = fields_.fieldCount();
    std::vector<StoredValue> values;
    for (int i = 1; i <= n; ++i)
        values.push_back(grid_.storedByName(fields_.cell(i, FieldTable::kName)));
    for (int i = 1; i <= n; ++i)
        fields_.cell(i, FieldTable::kOldValue) = values[size_t(i - 1)].text();
    stored_ = std::move(values);
    chosen_ = true;
    Q_ASSERT(stored_.size() == size_t(std::max(n, 0)));
}

void RecordSession::chooseNone()
{
    chosen_ = false;
}

bool RecordSession::recordChosen() const
{
    // After Mutate on an empty grid the old-value column holds no Id.
    return chosen_ && !fields_.cell(kIdRow, FieldTable::kOldValue).isEmpty();
}

RecordSession::Texts RecordSession::oldTexts() const
{
    return {fields_.cell(kIdRow, FieldTable::kOldValue), fields_.cell(kKeywordsRow, FieldTable::kOldValue),
            fields_.cell(kNotesRow, FieldTable::kOldValue), fields_.cell(kStampRow, FieldTable::kOldValue)};
}

StoredValue RecordSession::oldStored(int row) const
{
    const QString& text = fields_.cell(row, FieldTable::kOldValue);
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
    const auto captured = [this](int row) { return StoredValue::fromText(fields_.cell(row, FieldTable::kNewValue)); };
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
    for (int i = 1; i <= n; ++i) {
        if (fields_.cell(i, FieldTable::kRequired) == QLatin1String("Y")
            && fields_.cell(i, FieldTable::kNewValue).isEmpty())
            verdict_ = kFout;
    }
    for (const QLatin1String numeric : {QLatin1String("Double"), QLatin1String("Integer")}) {
        for (int i = 1; i <= n; ++i) {
            if (fields_.cell(i, FieldTable::kType) == numeric && fields_.cell(i, FieldTable::kNewValue).isEmpty())
                fields_.cell(i, FieldTable::kNewValue) = QStringLiteral("0");
        }
    }
    Q_ASSERT(verdict_ == kGoed || verdict_ == kFout);
    return verdict_;
}

RecordSession::Outcome RecordSession::insert(const Texts& controls, const QString& stamp)
{
    capture(controls, stamp);
    if (validate() == kFout)
        return Outcome::InputError;
    grid_.executeStatement({RecordStatements::insertStatement(fields_)});
    return Outcome::Written;
}

RecordSession::Outcome RecordSession::update(const Texts& controls, const QString& stamp)
{
    capture(controls, stamp);
    if (validate() == kFout)
        return Outcome::InputError;
    if (!recordChosen())
        return Outcome::NoRecordChosen;
    // The old values are read once: a note's bytes may run to megabytes.
    const RecordValues read = readValues();
    return writeGuarded(RecordStatements::updateStatement(writtenValues(controls, read), read));
}

RecordSession::Outcome RecordSession::remove()
{
    if (!recordChosen())
        return Outcome::NoRecordChosen;
    return writeGuarded(RecordStatements::deleteStatement(readValues()));
}

RecordSession::Outcome RecordSession::writeGuarded(const QString& statement)
{
    // A guarded write acts on the record chosen from the grid, never on none.
    Q_ASSERT(recordChosen());
    grid_.executeStatement({statement});
    return grid_.rowsAffected() == 0 ? Outcome::ChangedByAnotherUser : Outcome::Written;
}

void RecordSession::showWholeTable()
{
    grid_.reload({Statements::kFullTable});
}

void RecordSession::copyToMergeTable()
{
    side_.executeStatement({RecordStatements::mergeDeleteStatement()});
    std::vector<StoredValue> values;
    const int n = fields_.fieldCount();
    for (int i = 1; i <= n; ++i)
        values.push_back(oldStored(i));
    side_.executeStatement({RecordStatements::mergeInsertStatement(values)});
}
