/*
 * Builds each box from a Box record. The public functions fill in kind, caption and flags and pass
 * the record to present. present hands it to an installed presenter, or else to showReal, which
 * builds a QMessageBox from the record and maps its answer to a bool.
 */
#include "toolkit/MessageBoxes.h"

#include "toolkit/Look.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <utility>

namespace {

MessageBoxes::Presenter& presenter()
{
    // Empty until setPresenter installs one; while it is empty, the real boxes are shown.
    static MessageBoxes::Presenter p;
    return p;
}

// What a title bar takes beside its caption: the window's icon and its buttons.
constexpr int kTitleBarRoom = 140;

bool showReal(const MessageBoxes::Box& box)
{
    const bool question = box.kind == MessageBoxes::Kind::Question;
    // Errors get the critical icon, questions the warning icon, and plain messages none.
    const QMessageBox::Icon icon = box.kind == MessageBoxes::Kind::Error ? QMessageBox::Critical
        : question                                                       ? QMessageBox::Warning
                                                                         : QMessageBox::NoIcon;
    // Messages and errors get only OK; retry questions get Retry and Cancel; other questions get
    // Yes and No. The box is parented to whichever window is active.
    QMessageBox mb(icon, Look::displayText(box.caption), Look::displayText(box.text),
                   !question       ? QMessageBox::StandardButtons(QMessageBox::Ok)
                       : box.retry ? QMessageBox::Retry | QMessageBox::Cancel
                                   : QMessageBox::Yes | QMessageBox::No,
                   QApplication::activeWindow());
    // Plain text keeps characters such as < and & in the message from being read as markup.
    mb.setTextFormat(Qt::PlainText);
    if (!box.details.isEmpty()) {
        mb.setInformativeText(Look::displayText(box.details));
        // Details may quote what a database holds: shown as text, never as markup.
        if (auto* details = mb.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            details->setTextFormat(Qt::PlainText);
    }
    // A box is at least as wide as its caption, with room beside it for the
    // title bar's icon and buttons, so that the caption is never cut short.
    if (auto* grid = qobject_cast<QGridLayout*>(mb.layout())) {
        const int captionWidth = mb.fontMetrics().horizontalAdvance(mb.windowTitle()) + kTitleBarRoom;
        // The spacer fills a new bottom row across every column. A caption 200 pixels wide
        // therefore makes the box at least 340 pixels wide.
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    if (question && box.retry) {
        mb.setDefaultButton(QMessageBox::Retry);
        mb.setEscapeButton(QMessageBox::Cancel);
        // Only Retry gives true; Cancel, Escape and closing the box all give false.
        return mb.exec() == QMessageBox::Retry;
    }
    if (question) {
        mb.setDefaultButton(QMessageBox::No);
        mb.setEscapeButton(QMessageBox::No);
    }
    // OK gives true for messages and errors. For Yes and No, No is the escape button, so Escape
    // and closing answer No.
    return mb.exec() != QMessageBox::No;
}

} // namespace

void MessageBoxes::showMessage(const QString& text)
{
    showMessage(text, QString());
}

void MessageBoxes::showMessage(const QString& text, const QString& details)
{
    present({Kind::Message, applicationTitle(), text, details});
}

void MessageBoxes::showError(const QString& text)
{
    showError(text, QString());
}

void MessageBoxes::showError(const QString& text, const QString& details)
{
    present({Kind::Error, applicationTitle(), text, details});
}

bool MessageBoxes::ask(const QString& text)
{
    return present({Kind::Question, applicationTitle(), text, QString()});
}

bool MessageBoxes::askRetry(const QString& text)
{
    return present({Kind::Question, applicationTitle(), text, QString(), true});
}

MessageBoxes::Presenter MessageBoxes::setPresenter(Presenter p)
{
    return std::exchange(presenter(), std::move(p));
}

QString MessageBoxes::applicationTitle()
{
    // completeBaseName drops only the last suffix: "notes.app.exe" gives "notes.app".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool MessageBoxes::present(const Box& box)
{
    return presenter() ? presenter()(box) : showReal(box);
}
