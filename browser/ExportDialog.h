#pragma once

#include <QDialog>
#include <QString>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Asks where Export… writes what the grid shows, and in which form: CSV for a
// spreadsheet, plain CSV for programs, or a workbook. Choosing a form gives
// the file name its extension; choosing a file by its extension picks the
// form. It only asks: the browser writes the file.
class ExportDialog : public QDialog {
    Q_OBJECT
public:
    // file is the name the dialog starts with.
    ExportDialog(const QString& file, QWidget* parent = nullptr);

    // The file named, and whether the plain form for programs is chosen.
    QString file() const;
    bool plain() const;

    QLineEdit* const EdtFile;
    QPushButton* const BtnBrowse;
    QRadioButton* const RbSpreadsheet;
    QRadioButton* const RbPlain;
    QRadioButton* const RbWorkbook;
    QPushButton* const BtnExport;
    QPushButton* const BtnCancel;

private:
    // Gives the file name the extension of the form chosen.
    void formChosen();
    // Chooses the form that the file name's extension names.
    void fileNamed();
    // The desktop's dialog for choosing the file.
    void browse();

    QButtonGroup* const forms_; // the three forms, one chosen
};
