#pragma once

#include "filter/FilterHost.h"
#include "session/FilterSession.h"

#include <QDialog>
#include <QString>
#include <map>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class SpeedButton;

// The filter window: twelve condition rows in three bracket groups and five sort
// rows, composed into a statement in the memo (SQL SHOW), which is then counted on
// the side query and run on the grid query (SQL EXECUTE). The window only turns
// its controls into a filter and shows what the FilterSession made of it. It is
// created once and only hidden when it closes, so what the user set stays for
// the next showing.
class TKampelorivandra_tab1FilterF1 : public QDialog {
    Q_OBJECT
public:
    // session composes and runs the filter, and its field descriptor table's
    // field names fill the lists; host gives SQL SHOW its wildcard and shows
    // what SQL EXECUTE counted. Both must outlive the window.
    TKampelorivandra_tab1FilterF1(FilterSession& session, FilterHost& host, QWidget* parent = nullptr);

    // Headings. "Asc/Desc" above the direction lists is a child named
    // LblAscDesc without a member of its own.
    QLabel* LblFiltersKop = nullptr;
    QLabel* LblVeldKop = nullptr;
    QLabel* LblVergelijkingKop = nullptr;
    QLabel* LblWaardeKop = nullptr;
    QLabel* LblSorteervolgorde = nullptr;

    // Condition rows 01 to 12: label, field, comparison, value.
    QLabel* LblFilt01 = nullptr;
    QLabel* LblFilt02 = nullptr;
    QLabel* LblFilt03 = nullptr;
    QLabel* LblFilt04 = nullptr;
    QLabel* LblFilt05 = nullptr;
    QLabel* LblFilt06 = nullptr;
    QLabel* LblFilt07 = nullptr;
    QLabel* LblFilt08 = nullptr;
    QLabel* LblFilt09 = nullptr;
    QLabel* LblFilt10 = nullptr;
    QLabel* LblFilt11 = nullptr;
    QLabel* LblFilt12 = nullptr;
    QComboBox* CmbxVeld01 = nullptr;
    QComboBox* CmbxVeld02 = nullptr;
    QComboBox* CmbxVeld03 = nullptr;
    QComboBox* CmbxVeld04 = nullptr;
    QComboBox* CmbxVeld05 = nullptr;
    QComboBox* CmbxVeld06 = nullptr;
    QComboBox* CmbxVeld07 = nullptr;
    QComboBox* CmbxVeld08 = nullptr;
    QComboBox* CmbxVeld09 = nullptr;
    QComboBox* CmbxVeld10 = nullptr;
    QComboBox* CmbxVeld11 = nullptr;
    QComboBox* CmbxVeld12 = nullptr;
    QComboBox* CmbxVerg01 = nullptr;
    QComboBox* CmbxVerg02 = nullptr;
    QComboBox* CmbxVerg03 = nullptr;
    QComboBox* CmbxVerg04 = nullptr;
    QComboBox* CmbxVerg05 = nullptr;
    QComboBox* CmbxVerg06 = nullptr;
    QComboBox* CmbxVerg07 = nullptr;
    QComboBox* CmbxVerg08 = nullptr;
    QComboBox* CmbxVerg09 = nullptr;
    QComboBox* CmbxVerg10 = nullptr;
    QComboBox* CmbxVerg11 = nullptr;
    QComboBox* CmbxVerg12 = nullptr;
    QLineEdit* EdtWaarde01 = nullptr;
    QLineEdit* EdtWaarde02 = nullptr;
    QLineEdit* EdtWaarde03 = nullptr;
    QLineEdit* EdtWaarde04 = nullptr;
    QLineEdit* EdtWaarde05 = nullptr;
    QLineEdit* EdtWaarde06 = nullptr;
    QLineEdit* EdtWaarde07 = nullptr;
    QLineEdit* EdtWaarde08 = nullptr;
    QLineEdit* EdtWaarde09 = nullptr;
    QLineEdit* EdtWaarde10 = nullptr;
    QLineEdit* EdtWaarde11 = nullptr;
    QLineEdit* EdtWaarde12 = nullptr;

    // Connectors: CmbxAndOrNN joins row NN + 1 to the rows before it.
    QComboBox* CmbxAndOr01 = nullptr;
    QComboBox* CmbxAndOr02 = nullptr;
    QComboBox* CmbxAndOr03 = nullptr;
    QComboBox* CmbxAndOr04 = nullptr;
    QComboBox* CmbxAndOr05 = nullptr;
    QComboBox* CmbxAndOr06 = nullptr;
    QComboBox* CmbxAndOr07 = nullptr;
    QComboBox* CmbxAndOr08 = nullptr;
    QComboBox* CmbxAndOr09 = nullptr;
    QComboBox* CmbxAndOr10 = nullptr;
    QComboBox* CmbxAndOr11 = nullptr;

    // The brackets drawn around the three groups of four rows.
    QLabel* LblHaakLinks01 = nullptr;
    QLabel* LblHaakRechts01 = nullptr;
    QLabel* LblHaakLinks02 = nullptr;
    QLabel* LblHaakRechts02 = nullptr;
    QLabel* LblHaakLinks03 = nullptr;
    QLabel* LblHaakRechts03 = nullptr;

    // Sort rows 1 to 5: field and direction.
    QComboBox* CmbxSort1 = nullptr;
    QComboBox* CmbxSort2 = nullptr;
    QComboBox* CmbxSort3 = nullptr;
    QComboBox* CmbxSort4 = nullptr;
    QComboBox* CmbxSort5 = nullptr;
    QComboBox* CmbAscDesc1 = nullptr;
    QComboBox* CmbAscDesc2 = nullptr;
    QComboBox* CmbAscDesc3 = nullptr;
    QComboBox* CmbAscDesc4 = nullptr;
    QComboBox* CmbAscDesc5 = nullptr;

    // Statement area.
    SpeedButton* SpdBtnSqlTonen = nullptr;
    SpeedButton* SpdBtnSqlUitvoeren = nullptr;
    QPlainTextEdit* MemoSql = nullptr;

    // Handlers.
    void FormCreate(QObject* Sender);
    void SpdBtnSqlTonenClick(QObject* Sender);
    void SpdBtnSqlUitvoerenClick(QObject* Sender);

    // Runs the grid query's statement again, as the browser does once the
    // window has closed, with the same box to stop it as SQL EXECUTE has.
    // Raises EngineError as the query does.
    void runGridAgain();

    // Appends an empty entry and then every field name of the field descriptor
    // table to CmbxBest's items; what the list held and chose stays.
    void CmbxVul(QComboBox* CmbxBest);

    // The wildcard of like-comparisons, copied from the browser window by SQL SHOW.
    QString Mw;

    // The filter as the controls hold it, with the wildcard Mw.
    FilterStatements::Filter readInputs() const;

private:
    // The parts of the window, each laid out by its own helper.
    void addHeadings();
    void addConditionRow(int row);
    void addBrackets();
    void addSortRow(int row);
    void addStatementArea();
    // Chains the controls in the tab order of their places.
    void setTabOrderByPlace();
    // Names every list, value and the memo for assistive tools.
    void nameForAssistiveTools();

    FilterSession& session_;
    FilterHost& host_;
    std::map<int, QWidget*> tabOrder_; // place in the tab order -> control
};

extern TKampelorivandra_tab1FilterF1* Kampelorivandra_tab1FilterF1;
