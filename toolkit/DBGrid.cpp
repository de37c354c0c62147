#include "toolkit/DBGrid.h"

#include "toolkit/MessageBoxes.h"
#include "toolkit/Shortcuts.h"

#include "data/DataSource.h"
#include "data/Query.h"
#include "data/engine/EngineError.h"

#include <QAbstractProxyModel>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Draws the rows that a query keeps on show after a failed statement in the
// disabled text colour: they may be out of date.
class StaleRowsDelegate : public QStyledItemDelegate {
public:
    explicit StaleRowsDelegate(DBGrid* grid)
        : QStyledItemDelegate(grid)
        , grid_(*grid)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (grid_.showsStaleRows()) {
            const QColor faded = option->palette.color(QPalette::Disabled, QPalette::Text);
            option->palette.setColor(QPalette::Text, faded);
            option->palette.setColor(QPalette::HighlightedText, faded);
        }
    }

private:
    const DBGrid& grid_;
};

} // namespace

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
{
    setItemDelegate(new StaleRowsDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setWordWrap(false);
    // Tab and Shift+Tab move the focus on to the window's next control, as in
    // every other control; the arrow keys move within the grid.
    setTabKeyNavigation(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
}

void DBGrid::setDataSource(DataSource* source, QAbstractProxyModel* shown)
{
    source_ = source;
    shown_ = shown;
    if (shown)
        setModel(shown);
    else
        setModel(source);
    Query& query = source->dataSet();
    connect(&query, &Query::currentRowChanged, this, &DBGrid::followQuery);
    // A read that goes on after the grid showed its first rows has no handler
    // of its own to report a failure: the grid shows it.
    connect(&query, &Query::loadFailed, this,
            [](const EngineError& error) { MessageBoxes::showError(error.message()); });

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            source_->dataSet().setRecNo(queryRowAt(current.row()));
    });
    // The column stays current when the rows are shown anew.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid())
            currentColumn_ = current.column();
    });
    // Rows in a new order: the grid goes back to the query's row.
    if (shown) {
        connect(shown, &QAbstractItemModel::modelReset, this, [this] { followQuery(source_->dataSet().recNo()); });
    }
    followQuery(query.recNo());
}

bool DBGrid::showsStaleRows() const
{
    if (!source_)
        return false;
    const Query& query = source_->dataSet();
    return !query.active() && query.shownRows() != nullptr;
}

void DBGrid::setColumnWidthByName(const QString& fieldName, int width)
{
    const int column = int(source_->fieldNames().indexOf(fieldName));
    if (column >= 0)
        setColumnWidth(column, width);
}

int DBGrid::placeOf(int queryRow) const
{
    if (!shown_)
        return queryRow;
    return shown_->mapFromSource(source_->index(queryRow, 0)).row();
}

int DBGrid::queryRowAt(int place) const
{
    if (!shown_)
        return place;
    return shown_->mapToSource(shown_->index(place, 0)).row();
}

std::vector<int> DBGrid::chosenRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() && currentIndex().isValid())
        rows.push_back(currentIndex().row());
    return rows;
}

void DBGrid::followQuery(int row)
{
    const int place = row < 0 ? -1 : placeOf(row);
    if (place < 0 || currentIndex().row() == place)
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : currentColumn_;
    const QModelIndex index = model()->index(place, column);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The row the query moved to is in view, also when the grid is not shown yet.
    scrollTo(index);
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit dblClick();
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        emit enterPressed();
        return;
    }
    const QKeySequence key(event->keyCombination());
    if (Shortcuts::keys(Shortcuts::Action::CopyRows).contains(key)) {
        event->accept();
        emit copyRowsPressed();
        return;
    }
    if (Shortcuts::keys(Shortcuts::Action::CopyCell).contains(key)) {
        event->accept();
        emit copyCellPressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}
