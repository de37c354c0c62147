#include "filter/Kampelorivandra_tab1FilterU1.h"

TKampelorivandra_tab1FilterF1* Kampelorivandra_tab1FilterF1 = nullptr;

TKampelorivandra_tab1FilterF1::TKampelorivandra_tab1FilterF1(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Kampelorivandra_tab1FilterF1"));
    setWindowTitle(QStringLiteral("Kampelorivandra_tab1FilterF1"));
}

void TKampelorivandra_tab1FilterF1::FormCreate(QObject*)
{
}
