/*
 * Shows the rows a Query currently shows as a read-only Qt table model, with one column per given
 * field name. The constructor connects the query's signals. A state change resets the model around
 * mapColumns, which recomputes the row count and the result column for each name. rowsAppended
 * only announces new rows at the end. data reads the shown snapshot directly through the column
 * map and returns at most a fixed number of bytes of text.
 */
#include "data/DataSource.h"

#include "data/Query.h"

DataSource::DataSource(Query& dataSet, QStringList fieldNames, QObject* parent)
    : QAbstractTableModel(parent)
    , dataSet_(dataSet)
    , fieldNames_(std::move(fieldNames))
{
    connect(&dataSet_, &Query::aboutToChangeState, this, [this] { beginResetModel(); });
    connect(&dataSet_, &Query::stateChanged, this, [this] {
        mapColumns();
        endResetModel();
    });
    connect(&dataSet_, &Query::rowsAppended, this, [this](int rows) {
        // rowsAppended carries the new total. A total no larger than what views already know
        // announces nothing, so no row is inserted twice.
        if (rows <= rowCount_)
            return;
        // For example, with rowCount_ at 100 and rows at 250, rows 100 to 249 are inserted.
        beginInsertRows(QModelIndex(), rowCount_, rows - 1);
        rowCount_ = rows;
        endInsertRows();
    });
    mapColumns();
}

void DataSource::mapColumns()
{
    // Every column starts at -1, so while nothing is shown every cell is empty.
    resultColumn_.fill(-1, fieldNames_.size());
    const Snapshot* shown = dataSet_.shownRows();
    rowCount_ = shown ? shown->rowCount() : 0;
    if (const Snapshot* s = shown)
        for (int i = 0; i < fieldNames_.size(); ++i)
            resultColumn_[i] = s->columnIndex(fieldNames_[i]);
}

int DataSource::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowCount_;
}

int DataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fieldNames_.size());
}

QVariant DataSource::data(const QModelIndex& index, int role) const
{
    const Snapshot* rows = dataSet_.shownRows();
    // Rows past rowCount_ have not been announced to views yet, so they are not served.
    if (role != Qt::DisplayRole || !index.isValid() || rows == nullptr || index.row() >= rowCount_)
        return {};
    const int column = resultColumn_.value(index.column(), -1);
    // A field name that the result lacks gives an empty string, not an invalid variant.
    if (column < 0)
        return QString();
    // A cell shows one line of a few hundred characters at most; decoding and
    // laying out the whole of a note of megabytes on every repaint would only
    // cost time.
    constexpr size_t kShownBytes = 4096;
    return rows->textStart(index.row(), column, kShownBytes);
}

QVariant DataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return fieldNames_.value(section);
    // The vertical header numbers rows from 1.
    return section + 1;
}

Qt::ItemFlags DataSource::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
