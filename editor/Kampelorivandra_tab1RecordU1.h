#pragma once

#include "session/HistorySession.h"
#include "session/RecordSession.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QCloseEvent;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class HistoryF1;
class NotesField;
class SpeedButton;

// The record editor: shows one record of the table, lets the user edit it and
// writes it back as an insert, an update or a delete. It is opened modally,
// empty for a new record or filled with the record that the session read from
// the grid; it is created once and only hidden when it closes.
//
// The record itself and every step that writes it live in the RecordSession;
// the handlers hand it the controls' texts and turn its outcome into the
// user's message.
class TKampelorivandra_tab1RecordF1 : public QDialog {
    Q_OBJECT
public:
    // session must outlive the window.
    explicit TKampelorivandra_tab1RecordF1(RecordSession& session, QWidget* parent = nullptr);
    // Deletes the window of the record's versions too.
    ~TKampelorivandra_tab1RecordF1() override;
    TKampelorivandra_tab1RecordF1(const TKampelorivandra_tab1RecordF1&) = delete;
    TKampelorivandra_tab1RecordF1& operator=(const TKampelorivandra_tab1RecordF1&) = delete;

    // Shows the window modally with its four fields empty, for a new record.
    // Returns when it closes.
    void openNew();
    // Shows the window modally with its four fields filled from the record that
    // the session chose from the grid. Returns when it closes.
    void openRecord();
    // The record history that the History button and the line of who made the
    // current version read; until given (or without a change log in the
    // database) the line stays empty and History says there is none.
    void showsHistory(HistorySession* history);
    // The window of the record's versions, which History opens.
    HistoryF1* historyWindow() const { return historyWindow_; }

    // Controls; all but the page control lie on its one page.
    QTabWidget* const PageControl1;
    QWidget* const TabSheet1;
    QLabel* const LblId;
    QLineEdit* const EdtId;
    QLabel* const LblSteekweoorden;
    QLineEdit* const EdtSteekweoorden;
    QLabel* const LblAantek;
    NotesField* const RdtAantek;
    QLabel* const LblStamp;
    QLineEdit* const EdtStamp;
    SpeedButton* const SpdBtnNieuwRec;
    SpeedButton* const SpdBtnWijzigen;
    SpeedButton* const SpdBtnVerwijderRec;
    QPushButton* const BitBtnCancel;
    SpeedButton* const SpdBtnPrint;
    SpeedButton* const SpdBtnHistory;
    // Who made the record's current version, and when; empty for a new record
    // and where the database keeps no history.
    QLabel* const LblVersion;
    QPlainTextEdit* const Memdoclst; // hidden
    QComboBox* const CmbDoclst;      // hidden

    // Beside the fields after a conflict: each field that both this user and
    // another changed, with what is stored now and the two choices. Hidden
    // while there is no such field.
    struct ConflictRow {
        QFrame* frame;
        QLabel* label;
        QPushButton* keepMine;
        QPushButton* takeTheirs;
    };
    QFrame* const ConflictStrip;
    QLabel* const LblConflicts;
    const ConflictRow KeywordsConflict;
    const ConflictRow NotesConflict;

    // The verdict of the last validation: "goed" or "fout"; empty before the first.
    QString Mcont;

    // Handlers.
    void FormActivate(QObject* Sender);
    void BitBtnCancelClick(QObject* Sender);
    void SpdBtnPrintClick(QObject* Sender);
    void SpdBtnNieuwRecClick(QObject* Sender);
    void SpdBtnWijzigenClick(QObject* Sender);
    void SpdBtnVerwijderRecClick(QObject* Sender);
    void SpdBtnHistoryClick(QObject* Sender);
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
    void closeEvent(QCloseEvent* event) override;

private:
    // The four controls' texts, by the fixed pairing with field rows 1 to 4.
    RecordSession::Texts controlTexts() const;
    void setControlTexts(const RecordSession::Texts& texts);
    // Tells the user what a write came to. After an input error, without a
    // chosen record or for a record found deleted before, the editor stays
    // open. When another user changed or deleted the record meanwhile,
    // changedMessage says so, the grid shows the whole table again and the
    // editor stays open with what the user typed (keepAfterConflict). After a
    // write the grid shows the whole table again and the editor closes.
    void finishWrite(const RecordSession::Result& result, const QString& changedMessage, bool deleting);
    // After another user changed the record: the controls show the merge of
    // the typing with the record as stored now, which they are now compared
    // with; the fields that the other user changed are marked with what it
    // holds, and those that both changed are listed in the conflict strip.
    void keepAfterConflict(const RecordSession::Result& result);
    // The strip's row for field row row; null for a field that takes no typing.
    const ConflictRow* conflictRowOf(int row) const;
    // Shows the strip's row for field row row with what is stored now, the
    // typing kept.
    void showConflict(int row);
    // The user's choice in the strip for field row row: the typing, or what
    // another user stored.
    void keepMine(int row);
    void takeTheirs(int row);
    // Sets the control of field row row to text, leaving the others.
    void setControlText(int row, const QString& text);
    // Whether the editor may throw away what it holds: it holds no typing that
    // is not stored, or the user says so.
    bool mayDiscard();
    // The control that shows field row row by the fixed pairing; null for none.
    QWidget* controlOf(int row) const;
    void clearChangeMarks();
    // Fills the line of who made the record's current version.
    void showVersionLine();

    RecordSession& session_;
    HistorySession* history_ = nullptr;
    HistoryF1* historyWindow_ = nullptr; // a window of its own, with keys of its own
    RecordSession::Texts shown_;         // what the controls show of the old values
    std::vector<int> marked_;            // field rows marked as changed by another user
    // The typing of each field listed in the conflict strip while it shows
    // what another user stored, by field row (0 unused).
    std::vector<std::optional<QString>> mine_ = std::vector<std::optional<QString>>(5);
    bool written_ = false;     // the write closes the editor: nothing to ask
    bool caretOnOpen_ = false; // the keywords' first focus after opening puts the caret at their end
};

extern TKampelorivandra_tab1RecordF1* Kampelorivandra_tab1RecordF1;
