#pragma once

#include "data/FieldTable.h"
#include "filter/FilterHost.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

class DBGrid;
class RecordSession;
class SpeedButton;

// The browser window, the program's main window: the read-only grid of the grid
// query, the search over the three text fields, the count box, and the buttons
// that open the record editor and the filter window and end the program.
class TKampelorivandra_tab1TableF1 : public QWidget, public FilterHost {
    Q_OBJECT
public:
    // session holds the field descriptor table and the record that Mutate
    // chooses; it must outlive the window.
    explicit TKampelorivandra_tab1TableF1(RecordSession& session, QWidget* parent = nullptr);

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

    // Handlers.
    void FormCreate(QObject* Sender);
    void SpdBtnHoofdmenuClick(QObject* Sender);
    void SpdBtnZoekClick(QObject* Sender);
    void SpdBtnFilterClick(QObject* Sender);
    void DBGrid1DblClick(QObject* Sender);
    void SpeedBtnNieuwRecClick(QObject* Sender);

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

    RecordSession& session_;
};

extern TKampelorivandra_tab1TableF1* Kampelorivandra_tab1TableF1;
