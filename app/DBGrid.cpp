/*
 * A read-only table view over a DataSource that selects one whole row at a time and keeps its
 * current row in step with the query's record number in both directions. It greys its text while
 * the query is closed but rows from it are still shown, and it emits dblClick after a
 * double-click.
 */
#include "app/DBGrid.h"

#include "data/DataSource.h"
#include "data/Query.h"

#include <QEvent>
#include <QHeaderView>

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
}

void DBGrid::setDataSource(DataSource* source)
{
    source_ = source;
    // Taken before any greying, so markStaleRows can put the normal colour back; setDataSource
    // must run before the query's first state change.
    normalText_ = palette().color(QPalette::Active, QPalette::Text);
    setModel(source);
    Query& query = source->dataSet();
    connect(&query, &Query::currentRowChanged, this, &DBGrid::followQuery);
    connect(&query, &Query::stateChanged, this, &DBGrid::markStaleRows);
    // Moving the grid's current row moves the query's record number; followQuery's same-row check
    // stops the echo from looping back.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    source_->dataSet().setRecNo(current.row());
            });
    // Puts the grid on the query's current record at once, without waiting for a change.
    followQuery(query.recNo());
}

void DBGrid::setColumnWidthByName(const QString& fieldName, int width)
{
    const int column = int(source_->fieldNames().indexOf(fieldName));
    if (column >= 0)
        setColumnWidth(column, width);
}

void DBGrid::followQuery(int row)
{
    // A negative row (no record) leaves the selection as it is.
    if (row < 0 || currentIndex().row() == row)
        return;
    // Keeps the column the user was in, or the first one when nothing is current.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    selectionModel()->setCurrentIndex(model()->index(row, column),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DBGrid::markStaleRows()
{
    const Query& query = source_->dataSet();
    // Stale means the query is no longer active but rows it produced are still shown.
    const bool stale = !query.active() && query.shownRows() != nullptr;
    QPalette p = palette();
    const QColor text = stale ? p.color(QPalette::Disabled, QPalette::Text) : normalText_;
    p.setColor(QPalette::Active, QPalette::Text, text);
    p.setColor(QPalette::Inactive, QPalette::Text, text);
    setPalette(p);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit dblClick();
}

void DBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}
