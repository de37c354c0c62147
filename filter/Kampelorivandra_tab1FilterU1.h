#pragma once

#include <QDialog>

// The filter window: composes, counts and runs a filtering and sorting statement.
class TKampelorivandra_tab1FilterF1 : public QDialog {
    Q_OBJECT
public:
    explicit TKampelorivandra_tab1FilterF1(QWidget* parent = nullptr);

    void FormCreate(QObject* Sender);
};

extern TKampelorivandra_tab1FilterF1* Kampelorivandra_tab1FilterF1;
