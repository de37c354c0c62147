#include "toolkit/StopBox.h"

#include "toolkit/MessageBoxes.h"
#include "toolkit/Shortcuts.h"
#include "toolkit/SpeedButton.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace {

// A dialog whose Escape and close button stop the run instead of closing it:
// the box goes when the run has ended.
class Box : public QDialog {
public:
    Box(QWidget* parent, std::function<void()> stop)
        : QDialog(parent)
        , stop_(std::move(stop))
    {
    }

    void reject() override { stop_(); }

private:
    std::function<void()> stop_;
};

} // namespace

StopBox::StopBox(QWidget* over, const QString& text, std::function<void()> stop, QString stopping)
    : over_(over)
    , text_(text)
    , stop_(std::move(stop))
    , stopping_(std::move(stopping))
{
    started_.start();
}

StopBox::~StopBox()
{
    if (box_) {
        box_->hide();
        QApplication::restoreOverrideCursor();
    }
}

void StopBox::setText(const QString& text)
{
    text_ = text;
    if (auto* label = box_ && !stopped_ ? box_->findChild<QLabel*>(QStringLiteral("LblStopText")) : nullptr)
        label->setText(text_);
}

QDialog* StopBox::box() const
{
    return box_.get();
}

void StopBox::wait()
{
    if (!box_ && started_.elapsed() >= kAppearsAfter.count())
        show();
    // Before the box stands, a key or click would reach a window that waits
    // for the run; it is held back until the run has ended.
    QCoreApplication::processEvents(box_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void StopBox::show()
{
    auto box = std::make_unique<Box>(over_ ? over_->window() : nullptr, [this] { stop(); });
    box->setObjectName(QString::fromLatin1(kObjectName));
    box->setWindowTitle(MessageBoxes::applicationTitle());
    box->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(box.get());
    auto* label = new QLabel(text_, box.get());
    label->setObjectName(QStringLiteral("LblStopText"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* button = new SpeedButton(box.get());
    button->setObjectName(QStringLiteral("SpdBtnStop"));
    button->setCaption(QStringLiteral("Stop"));
    Shortcuts::bind(button, Shortcuts::Action::Stop);
    QObject::connect(button, &QToolButton::clicked, box.get(), [this] { stop(); });
    row->addWidget(button);
    layout->addLayout(row);
    box_ = std::move(box);
    // The busy pointer stands over the waiting windows; over the box the
    // ordinary one shows that Stop can be pressed.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box_->show();
}

void StopBox::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    if (auto* label = box_ ? box_->findChild<QLabel*>(QStringLiteral("LblStopText")) : nullptr)
        label->setText(stopping_);
    stop_();
}
