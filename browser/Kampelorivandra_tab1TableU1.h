#pragma once

#include "data/FieldTable.h"
#include "filter/FilterHost.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

class BrowseSession;
class DeletedRecordsF1;
class DataSource;
class DBGrid;
class ExportSession;
class RecordSession;
class SortedRows;
class SpeedButton;
class TKampelorivandra_tab1FilterF1;
class TKampelorivandra_tab1RecordF1;

// The browser window, the program's main window: the read-only grid of the grid
// query, the search over the three text fields, the count box, the status line
// that says what the grid shows, the going back to all records, the reload and
// the going to a record by its Id, the sort by the columns' titles, the export
// of what the grid shows and the copying of its rows, and the buttons that
// open the record editor and the filter window and end the program. What it
// does the browse and export sessions do; the window hands them the
// controls' values and shows what comes back.
class TKampelorivandra_tab1TableF1 : public QWidget, public FilterHost {
    Q_OBJECT
public:
    // session holds the field descriptor table and the record that Mutate
    // chooses; browse loads, searches and reloads the grid query that rows
    // (the grid's data source) shows. All must outlive the window.
    TKampelorivandra_tab1TableF1(RecordSession& session, BrowseSession& browse, DataSource* rows,
                                 QWidget* parent = nullptr);
    ~TKampelorivandra_tab1TableF1() override;
    TKampelorivandra_tab1TableF1(const TKampelorivandra_tab1TableF1&) = delete;
    TKampelorivandra_tab1TableF1& operator=(const TKampelorivandra_tab1TableF1&) = delete;

    // The windows that New and Mutate and the filter button open; until
    // given, those buttons open nothing.
    void opens(TKampelorivandra_tab1RecordF1* editor, TKampelorivandra_tab1FilterF1* filter);
    // The session that exports and copies the grid's rows; until given,
    // Export… and the copy keys do nothing. It must outlive the window.
    void exports(ExportSession* session);
    // The window of the deleted records, which its button opens; until
    // given, the button opens nothing.
    void opensDeleted(DeletedRecordsF1* deleted);
    DeletedRecordsF1* deletedWindow() const { return deleted_; }

    // Controls.
    DBGrid* const DBGrid1;
    SpeedButton* const SpdBtnHoofdmenu;
    QLineEdit* const EdtZoek;
    SpeedButton* const SpdBtnZoek;
    SpeedButton* const SpdBtnFilter;
    SpeedButton* const SpeedBtnNieuwRec;
    QLineEdit* const EdtAantFilt;
    SpeedButton* const SpdBtnMuteren;
    SpeedButton* const SpdBtnAantRecs;
    SpeedButton* const SpdBtnAlles;
    SpeedButton* const SpdBtnHerladen;
    QLineEdit* const EdtGaNaar;
    SpeedButton* const SpdBtnGaNaar;
    QLabel* const LblStatus;
    SpeedButton* const SpdBtnPrint;
    SpeedButton* const SpdBtnExport;
    SpeedButton* const SpdBtnVerwijderd;

    // Handlers.
    void FormCreate(QObject* Sender);
    void SpdBtnHoofdmenuClick(QObject* Sender);
    void SpdBtnZoekClick(QObject* Sender);
    void SpdBtnFilterClick(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void SpeedBtnNieuwRecClick(QObject* Sender);
    void SpdBtnAllesClick(QObject* Sender);
    void SpdBtnHerladenClick(QObject* Sender);
    void SpdBtnGaNaarClick(QObject* Sender);
    void SpdBtnPrintClick(QObject* Sender);
    // A click on the title of the grid's column section, with Shift adding
    // it as a further key; the sort key does the same for the current column.
    void DBGrid1TitleClick(int section, bool adding);
    void SpdBtnExportClick(QObject* Sender);
    void SpdBtnVerwijderdClick(QObject* Sender);

    // The field descriptor table, which the session holds; filled by FormCreate.
    FieldTable& Veldgegevens;
    // The wildcard of like-comparisons, "%" from creation on.
    QString Mw;

    // For the filter window: Mw, and the count box that shows its matches.
    QString wildcard() const override;
    void showMatchCount(const QString& count) override;

private:
    // The keys that do what the buttons do, and the keys of the search box
    // and the grid.
    void bindKeys();
    // Names the controls that no label names, for assistive tools.
    void nameForAssistiveTools();

    // Shows what the browse session returned besides: a notice, when not empty.
    static void showNotice(const QString& notice);
    // The header's sort indicator on the first key's title, or on none.
    void showSortIndicator();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Writes what the grid shows into path, asking before it replaces a
    // file, with Stop while it runs; offers CSV where a workbook cannot
    // hold a text.
    void exportTo(const QString& path, bool plain);
    // The grid's chosen rows, and its current cell's text, to the clipboard.
    void copyRows();
    void copyCell();

    RecordSession& session_;
    BrowseSession& browse_;
    TKampelorivandra_tab1RecordF1* editor_ = nullptr;
    TKampelorivandra_tab1FilterF1* filter_ = nullptr;
    SortedRows* sortedRows_ = nullptr;
    // The keys held with the last click on the header, which tells whether
    // the click adds a key.
    Qt::KeyboardModifiers titleClickModifiers_;
    ExportSession* export_ = nullptr;
    QString lastExport_; // the file the last export named
    DeletedRecordsF1* deleted_ = nullptr;
};

extern TKampelorivandra_tab1TableF1* Kampelorivandra_tab1TableF1;
