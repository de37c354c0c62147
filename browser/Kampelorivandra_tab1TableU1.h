#pragma once

#include "data/FieldTable.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

class DBGrid;
class SpeedButton;

// The browser window, the program's main window: the read-only grid of the grid
// query, the search over the three text fields, the count box, and the buttons
// that open the record editor and the filter window and end the program.
class TKampelorivandra_tab1TableF1 : public QWidget {
    Q_OBJECT
public:
    explicit TKampelorivandra_tab1TableF1(QWidget* parent = nullptr);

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

    // The field descriptor table that every window reads.
    FieldTable Veldgegevens;
    // The wildcard of like-comparisons, "%" from creation on.
    QString Mw;

    // The search over Steekweoorden, Aantek and Stamp for text, which is taken
    // unchanged between two '%' and quoted.
    static QString searchStatement(const QString& text);
};

extern TKampelorivandra_tab1TableF1* Kampelorivandra_tab1TableF1;
