#pragma once

#include "session/HistorySession.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class RecordSession;

// The records that were deleted: their Id, the start of their keywords, when
// and by whom, newest first, searchable over their three text fields. Restore
// puts the selected record back under its own Id; where another record has
// that Id now, it offers to put it back as a new record and says which Id it
// got. After a restore the grid shows every record again on the restored one,
// as after an insert. Opened modally from the browser, created once and only
// hidden when it closes.
class DeletedRecordsF1 : public QDialog {
    Q_OBJECT
public:
    // history reads the log and puts records back; records reloads the grid.
    // Both must outlive the window.
    DeletedRecordsF1(HistorySession& history, RecordSession& records, QWidget* parent = nullptr);

    // Lists the deleted records and shows the window modally; returns when it
    // closes. Where the database keeps no history, says so instead.
    void showList();

    QLineEdit* const EdtZoek;
    QPushButton* const BtnZoek;
    QTreeWidget* const LstDeleted;
    QLabel* const LblCount;
    QPushButton* const BtnRestore;
    QPushButton* const BtnClose;

private:
    // Lists the deleted records that the search box's text finds.
    void list();
    void restoreSelected();
    // After a record was put back: the grid on it, the list without it.
    void restored(const HistorySession::Restore& result);

    HistorySession& history_;
    RecordSession& records_;
    std::vector<HistorySession::Version> shown_;
};
