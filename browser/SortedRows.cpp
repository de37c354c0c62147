/*
 * Presents the grid query's rows in the browse session's order without copying them: each place
 * maps to a source row through BrowseSession::rowAt(), and back through placeOf(). Source resets,
 * appended rows and value changes are passed on, and the session's order changes reset the whole
 * model. Column titles get a number and an arrow for each sort key when more than one key is set.
 */
#include "browser/SortedRows.h"

#include "data/DataSource.h"
#include "session/BrowseSession.h"

SortedRows::SortedRows(DataSource* source, const BrowseSession& browse, QObject* parent)
    : QAbstractProxyModel(parent)
    , source_(source)
    , browse_(browse)
{
    // The base class needs the source set for its own bookkeeping, even though index and the
    // counts read source_ directly.
    setSourceModel(source);
    // The source's rows change only as a whole (a new result) or by rows
    // added at the end while a result is still read, which the order does
    // not yet cover: those show in their places as read.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    // The whole grid is marked changed, because a changed source range may land at any places once
    // the order scatters its rows.
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this] { emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1)); });
    // A new order may move any row to any place, so views get a full reset rather than moves.
    connect(&browse, &BrowseSession::orderAboutToChange, this, [this] { beginResetModel(); });
    connect(&browse, &BrowseSession::orderChanged, this, [this] { endResetModel(); });
}

QModelIndex SortedRows::index(int row, int column, const QModelIndex& parent) const
{
    // A flat table: there are no children, and indexes outside the current counts are invalid.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex SortedRows::parent(const QModelIndex&) const
{
    return {};
}

int SortedRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : source_->rowCount();
}

int SortedRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : source_->columnCount();
}

QModelIndex SortedRows::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return {};
    // rowAt turns a place into a source row; for example, place 0 shows the source row that sorts
    // first.
    return source_->index(browse_.rowAt(proxyIndex.row()), proxyIndex.column());
}

QModelIndex SortedRows::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    // placeOf is the inverse of rowAt, so a source row comes back at the place where it is shown.
    return index(browse_.placeOf(sourceIndex.row()), sourceIndex.column());
}

QString SortedRows::sortMark(int section) const
{
    // A section past the field list gives an empty name through value().
    const QString field = source_->fieldNames().value(section);
    const std::vector<BrowseSession::SortKey>& keys = browse_.sortKeys();
    // With one key the header's indicator already shows it, so no mark is added.
    if (keys.size() < 2)
        return {};
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].column.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        const QString arrow = keys[i].descending ? QStringLiteral("\u25BC") : QStringLiteral("\u25B2");
        // Keys are numbered from 1; for example, keys (Aantek ascending, Stamp descending) give
        // Stamp the mark "2▼".
        return QString::number(i + 1) + arrow;
    }
    return {};
}

QVariant SortedRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers number the places 1, 2, 3… whatever source row each one shows.
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    const QVariant title = source_->headerData(section, orientation, role);
    const QString mark = role == Qt::DisplayRole ? sortMark(section) : QString();
    // The mark follows the title after a space, as in "Stamp 2▼".
    return mark.isEmpty() ? title : QVariant(title.toString() + u' ' + mark);
}
