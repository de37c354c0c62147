#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class RichEdit;
class SpeedButton;

// The record editor: shows one record of the table, lets the user edit it and
// writes it back as an insert, an update or a delete. The browser window opens
// it modally, empty for a new record or filled with the grid's current row; it
// is created once and only hidden when it closes.
//
// Update and delete act only on the record as the grid showed it (the
// old-value column of the field descriptor table) and only while the stored
// record still holds every one of those values; otherwise the user is told.
class TKampelorivandra_tab1RecordF1 : public QDialog {
    Q_OBJECT
public:
    explicit TKampelorivandra_tab1RecordF1(QWidget* parent = nullptr);

    // Controls; all but the page control lie on its one page.
    QTabWidget* const PageControl1;
    QWidget* const TabSheet1;
    QLabel* const LblId;
    QLineEdit* const EdtId;
    QLabel* const LblSteekweoorden;
    QLineEdit* const EdtSteekweoorden;
    QLabel* const LblAantek;
    RichEdit* const RdtAantek;
    QLabel* const LblStamp;
    QLineEdit* const EdtStamp;
    SpeedButton* const SpdBtnNieuwRec;
    SpeedButton* const SpdBtnWijzigen;
    SpeedButton* const SpdBtnVerwijderRec;
    QPushButton* const BitBtnCancel;
    QPlainTextEdit* const Memdoclst;  // hidden
    QComboBox* const CmbDoclst;       // hidden

    // The verdict of the last validation: "goed" or "fout"; empty before the first.
    QString Mcont;
    // "Y" while the editor was opened on a grid row (Mutate), "N" when it was
    // opened for a new record. Update and delete need a record read from the grid.
    QString RecGekozen = QStringLiteral("N");

    // Handlers.
    void FormActivate(QObject* Sender);
    void BitBtnCancelClick(QObject* Sender);
    void SpdBtnNieuwRecClick(QObject* Sender);
    void SpdBtnWijzigenClick(QObject* Sender);
    void SpdBtnVerwijderRecClick(QObject* Sender);
    void RdtAantekExit(QObject* Sender);
    void RdtAantekDblClick(QObject* Sender);
    void CmbDoclstEnter(QObject* Sender);
    void CmbDoclstClick(QObject* Sender);

    // Copies the controls into the new-value column, the stamp row replaced by
    // the time of the capture.
    void VeldvulKaal();
    // Sets Mcont: "fout" when a required field's new value is empty, else "goed";
    // then puts "0" in the empty new values of numeric fields.
    void Veldcontrole();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Whether the old-value column holds the record that the editor was opened on.
    bool holdsRecord() const;
    // Runs an update or delete guarded by the old values on the grid query, tells
    // the user with lostMessage when it changed no row, shows the whole table
    // again and closes the editor.
    void writeGuarded(const QString& statement, const QString& lostMessage);
};

extern TKampelorivandra_tab1RecordF1* Kampelorivandra_tab1RecordF1;
