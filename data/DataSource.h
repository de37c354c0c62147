#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

class Query;

// Binds a query to a view: a read-only table model over the query's open
// result. Its columns are fixed by field name; a name that the result lacks
// gives an empty column. While the query is closed the model has no rows.
class DataSource : public QAbstractTableModel {
    Q_OBJECT
public:
    DataSource(Query& dataSet, QStringList fieldNames, QObject* parent = nullptr);

    Query& dataSet() const { return dataSet_; }
    const QStringList& fieldNames() const { return fieldNames_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void mapColumns();

    Query& dataSet_;
    QStringList fieldNames_;
    QVector<int> resultColumn_; // per model column: the result's column, or -1
    int rowCount_ = 0;          // the rows announced to views, which a read in steps adds to
};
