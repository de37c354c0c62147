#pragma once

#include <QDialog>
#include <QLineEdit>

class RichEdit;

// The record editor: shows one record and writes it to the table.
class TKampelorivandra_tab1RecordF1 : public QDialog {
    Q_OBJECT
public:
    explicit TKampelorivandra_tab1RecordF1(QWidget* parent = nullptr);

    QLineEdit* const EdtId;
    QLineEdit* const EdtSteekweoorden;
    RichEdit* const RdtAantek;
    QLineEdit* const EdtStamp;
};

extern TKampelorivandra_tab1RecordF1* Kampelorivandra_tab1RecordF1;
