/*
 * Swaps the modal showing for a queue of scripted actions while the object lives, and restores the
 * earlier handler when it is destroyed. Each action is queued with push() before the showing that
 * uses it. problems() reports unscripted showings, windows their action left open, and actions
 * that were never used.
 */
#include "tests/support/ModalScript.h"

#include <QApplication>
#include <QDialog>

ModalScript::ModalScript()
{
    // The handler in place before is kept in previous_ so that the destructor can put it back.
    previous_ = ModalShow::setHandler([this](QDialog* dialog) {
        ++shown_;
        if (actions_.empty()) {
            problems_ << QStringLiteral("unscripted modal showing of %1").arg(dialog->objectName());
            return int(QDialog::Rejected);
        }
        Action action = std::move(actions_.front());
        actions_.pop_front();
        // The result is reset first, so a dialog that its action neither accepts nor rejects
        // returns 0 rather than a result left over from an earlier showing.
        dialog->setResult(0);
        dialog->show();
        dialog->activateWindow();
        // Lets the showing and the activation take effect before the action looks at the window.
        QApplication::processEvents();
        action(dialog);
        QApplication::processEvents();
        if (dialog->isVisible()) {
            problems_ << QStringLiteral("%1 was left open by its action").arg(dialog->objectName());
            dialog->hide();
        }
        return dialog->result();
    });
}

ModalScript::~ModalScript()
{
    ModalShow::setHandler(std::move(previous_));
}

void ModalScript::push(Action action)
{
    actions_.push_back(std::move(action));
}

QString ModalScript::problems() const
{
    QStringList all = problems_;
    if (!actions_.empty())
        all << QStringLiteral("%1 scripted showing(s) never happened").arg(actions_.size());
    return all.join(QStringLiteral("; "));
}
