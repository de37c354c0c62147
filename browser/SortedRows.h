#pragma once

#include <QAbstractProxyModel>

class BrowseSession;
class DataSource;

// The grid's rows in the order the browse session holds: each place shows
// the row of the grid query that BrowseSession::rowAt() names. The header's
// sort indicator stands on the first key's title; with several keys, each
// key's title also says its number and direction: "1▲" the first,
// ascending, "2▼" the second, descending.
class SortedRows : public QAbstractProxyModel {
    Q_OBJECT
public:
    // Both must outlive the model.
    SortedRows(DataSource* source, const BrowseSession& browse, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The mark that a column's title carries among several keys, such as
    // "2▼"; empty for a column that is none of them, and with one key only.
    QString sortMark(int section) const;

private:
    DataSource* source_;
    const BrowseSession& browse_;
};
