#pragma once

#include "session/HistorySession.h"
#include "session/RecordSession.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// The versions of one record: a list (when, who, kind, which fields changed),
// newest first, and beside it the selected version's fields next to what the
// editor shows now, the fields that differ marked. "Restore this version"
// closes it with that version's values for the editor's controls; the user
// then stores them with Update. Opened modally, created once and only hidden
// when it closes.
class HistoryF1 : public QDialog {
    Q_OBJECT
public:
    explicit HistoryF1(QWidget* parent = nullptr);

    // Shows versions of the record whose controls show shown, the first
    // selected, modally. Returns the texts for the editor's controls when the
    // user restored a version (HistorySession::restored()), else nothing.
    std::optional<RecordSession::Texts> choose(const std::vector<HistorySession::Version>& versions,
                                               const RecordSession::Texts& shown);

    QTreeWidget* const LstVersions;
    QLabel* const LblCompare;
    QLabel* const LblVersionKeywords;
    QLineEdit* const EdtVersionKeywords;
    QLineEdit* const EdtNowKeywords;
    QLabel* const LblKeywordsDiffer;
    QLabel* const LblVersionNotes;
    QPlainTextEdit* const MemVersionNotes;
    QPlainTextEdit* const MemNowNotes;
    QLabel* const LblNotesDiffer;
    QLabel* const LblVersionStamp;
    QLineEdit* const EdtVersionStamp;
    QLineEdit* const EdtNowStamp;
    QLabel* const LblStampDiffer;
    QPushButton* const BtnRestore;
    QPushButton* const BtnClose;

private:
    // Shows the selected version's fields beside the current ones.
    void showSelected();
    void restoreSelected();
    // The selected version; null when none is.
    const HistorySession::Version* selected() const;

    std::vector<HistorySession::Version> versions_;
    RecordSession::Texts shown_;
    std::optional<RecordSession::Texts> chosen_;
};
