/*
 * Shows messages, errors and yes/no questions in message boxes captioned with the executable's
 * base name. An installed presenter function, when set, takes each box instead of the real Qt
 * dialog.
 */
#include "app/MessageBoxes.h"

#include "app/Look.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <utility>

namespace {

MessageBoxes::Presenter& presenter()
{
    // One presenter for the process; it stays empty until setPresenter installs one.
    static MessageBoxes::Presenter p;
    return p;
}

bool showReal(const MessageBoxes::Box& box)
{
    const bool question = box.kind == MessageBoxes::Kind::Question;
    const QMessageBox::Icon icon = box.kind == MessageBoxes::Kind::Error ? QMessageBox::Critical
        : question                                                       ? QMessageBox::Warning
                                                                         : QMessageBox::NoIcon;
    QMessageBox mb(icon, Look::displayText(box.caption), Look::displayText(box.text),
                   question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, QApplication::activeWindow());
    mb.setTextFormat(Qt::PlainText);
    if (question) {
        mb.setDefaultButton(QMessageBox::No);
        mb.setEscapeButton(QMessageBox::No);
    }
    // Anything but No counts as true; a question defaults to No, and Escape also gives No.
    return mb.exec() != QMessageBox::No;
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

bool MessageBoxes::ask(const QString& text)
{
    return present({Kind::Question, applicationTitle(), text});
}

MessageBoxes::Presenter MessageBoxes::setPresenter(Presenter p)
{
    // Returns the previous presenter so the caller can put it back; installing an empty one brings
    // the real boxes back.
    return std::exchange(presenter(), std::move(p));
}

QString MessageBoxes::applicationTitle()
{
    // Everything before the last dot of the file name: /usr/bin/tool.bin gives tool.
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool MessageBoxes::present(const Box& box)
{
    return presenter() ? presenter()(box) : showReal(box);
}
