#pragma once

#include <QTableView>

#include <vector>

class DataSource;
class QAbstractProxyModel;

// A read-only grid bound to a query through a data source. Its current row is
// the query's current row, both ways: moving in the grid moves the query, and a
// query that is reopened puts the grid on its first row. A row the query moves
// to is scrolled into view. The grid may show the rows in another order, through
// a model over the data source that maps its places to the query's rows; the
// current row is then still the query's, wherever it stands, also once the
// order changes.
// Rows are chosen as in a file list: Shift and Ctrl with the arrows and
// clicks, Ctrl+A for every row.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);

    // shown, when given, is a model over source whose rows are source's in
    // another order, which the grid shows instead.
    void setDataSource(DataSource* source, QAbstractProxyModel* shown = nullptr);
    DataSource* dataSource() const { return source_; }

    // Whether the rows shown are those its query kept after a failed
    // statement; they are drawn in the disabled text colour.
    bool showsStaleRows() const;

    // Sets the width of the column that shows the named field.
    void setColumnWidthByName(const QString& fieldName, int width);

    // The rows chosen, in the grid's order; the current row when none is.
    std::vector<int> chosenRows() const;

signals:
    // A double-click anywhere in the grid's cells, also where no row is.
    void dblClick();
    // Enter (or the keypad's Enter) pressed in the grid, without a modifier:
    // the keyboard's way to do what a double-click does.
    void enterPressed();
    // The keys that copy the chosen rows as a table, and the current cell's
    // text (Shortcuts::Action::CopyRows and CopyCell).
    void copyRowsPressed();
    void copyCellPressed();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followQuery(int row);
    // The grid's row that shows the query's row, and back.
    int placeOf(int queryRow) const;
    int queryRowAt(int place) const;

    DataSource* source_ = nullptr;
    QAbstractProxyModel* shown_ = nullptr;
    int currentColumn_ = 0; // the current index's column, also while the model has none
};
