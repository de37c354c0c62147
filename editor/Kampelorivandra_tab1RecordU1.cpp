#include "editor/Kampelorivandra_tab1RecordU1.h"

#include "app/RichEdit.h"

TKampelorivandra_tab1RecordF1* Kampelorivandra_tab1RecordF1 = nullptr;

TKampelorivandra_tab1RecordF1::TKampelorivandra_tab1RecordF1(QWidget* parent)
    : QDialog(parent)
    , EdtId(new QLineEdit(this))
    , EdtSteekweoorden(new QLineEdit(this))
    , RdtAantek(new RichEdit(this))
    , EdtStamp(new QLineEdit(this))
{
    setObjectName(QStringLiteral("Kampelorivandra_tab1RecordF1"));
    setWindowTitle(QStringLiteral("Kampelorivandra_tab1RecordF1"));
    EdtId->setObjectName(QStringLiteral("EdtId"));
    EdtSteekweoorden->setObjectName(QStringLiteral("EdtSteekweoorden"));
    RdtAantek->setObjectName(QStringLiteral("RdtAantek"));
    EdtStamp->setObjectName(QStringLiteral("EdtStamp"));
}
