#include "app/MessageBoxes.h"

#include "app/Look.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <utility>

namespace {

MessageBoxes::Presenter& presenter()
{
    static MessageBoxes::Presenter p;
    return p;
}

void showReal(const MessageBoxes::Box& box)
{
    QMessageBox mb(box.kind == MessageBoxes::Kind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                   Look::displayText(box.caption), Look::displayText(box.text), QMessageBox::Ok,
                   QApplication::activeWindow());
    mb.setTextFormat(Qt::PlainText);
    mb.exec();
}

} // namespace

void MessageBoxes::showMessage(const QString& text)
{
    present({Kind::Message, applicationTitle(), text});
}

void MessageBoxes::showError(const QString& text)
{
    present({Kind::Error, applicationTitle(), text});
}

MessageBoxes::Presenter MessageBoxes::setPresenter(Presenter p)
{
    return std::exchange(presenter(), std::move(p));
}

QString MessageBoxes::applicationTitle()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void MessageBoxes::present(const Box& box)
{
    if (presenter())
        presenter()(box);
    else
        showReal(box);
}
