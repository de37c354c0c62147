#include "toolkit/ClientArea.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace {

const char* const kScrollAreaName = "ClientScrollArea";

// Room kept around a control scrolled into view, in pixels, so that its
// frame and a label just above it show too.
constexpr int kMargin = 8;

// The scroll bar value that shows the span from start to end (client
// coordinates) in a view of size length now at value: unchanged when it
// shows already, else the least move, margin included. Of a span longer
// than the view, half a view is enough; else it shows from its start.
int showSpan(int value, int length, int start, int end)
{
    if (end - start + 2 * kMargin > length) {
        const int seen = std::min(end, value + length) - std::max(start, value);
        if (2 * seen >= length)
            return value;
        return start - std::min(kMargin, std::max(0, length - (end - start)) / 2);
    }
    if (start - kMargin < value)
        return start - kMargin;
    if (end + kMargin > value + length)
        return end + kMargin - length;
    return value;
}

void show(QScrollArea* area, const QRect& rect)
{
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    const QSize view = area->viewport()->size();
    h->setValue(showSpan(h->value(), view.width(), rect.left(), rect.right() + 1));
    v->setValue(showSpan(v->value(), view.height(), rect.top(), rect.bottom() + 1));
}

// Scrolls area so that the focused control now shows, as much of it as
// fits from its top left corner, and within it the caret of a text field
// (a notes field may be larger than the view).
void bringIntoView(QScrollArea* area, QWidget* now)
{
    QWidget* client = area->widget();
    if (!now || !client || !client->isAncestorOf(now))
        return;
    show(area, QRect(now->mapTo(client, QPoint(0, 0)), now->size()) & client->rect());
    // A text field's caret, a grid's current cell; a control that has none
    // answers as every widget does.
    const QRect caret = now->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QRect none = now->QWidget::inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (caret != none && caret.isValid() && now->rect().intersects(caret))
        show(area, QRect(now->mapTo(client, caret.topLeft()), caret.size()));
}

// Makes a window no larger than its screen's available area, frame
// included, and moves it onto that area: a window larger than the screen
// would put some of its controls where no scrolling reaches them. A window
// to be maximised is fitted too; the desktop sizes it the same, and where
// no window manager does, it fits all the same.
void fitOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize room = available.size() - frame;
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    QRect placed = window->frameGeometry();
    // Its frame's far edges no further than the area's, its near edges no nearer.
    placed.moveLeft(std::max(available.left(), std::min(placed.left(), available.right() + 1 - placed.width())));
    placed.moveTop(std::max(available.top(), std::min(placed.top(), available.bottom() + 1 - placed.height())));
    if (placed.topLeft() != window->frameGeometry().topLeft())
        window->move(placed.topLeft());
}

// The scroll area that fills a window: fits the window on its screen each
// time it is shown, and leaves scrolling to the focus to bringIntoView (its
// own, run after Tab, would show the far end of a control wider than the
// view).
class ClientScrollArea : public QScrollArea {
public:
    explicit ClientScrollArea(QWidget* window)
        : QScrollArea(window)
    {
        window->installEventFilter(this);
        // The focus moves while the window and its controls are destroyed
        // (the focused control goes, and the focus with it); by then this
        // area is no scroll area any more, so it stops following the focus
        // as it starts being destroyed, not when it has been.
        followFocus_ = QObject::connect(qApp, &QApplication::focusChanged, this,
                                        [this](QWidget*, QWidget* now) { bringIntoView(this, now); });
    }
    ~ClientScrollArea() override { QObject::disconnect(followFocus_); }
    ClientScrollArea(const ClientScrollArea&) = delete;
    ClientScrollArea& operator=(const ClientScrollArea&) = delete;

protected:
    bool focusNextPrevChild(bool next) override
    {
        // Past QScrollArea's own, on purpose: see above.
        // NOLINTNEXTLINE(bugprone-parent-virtual-call)
        return QAbstractScrollArea::focusNextPrevChild(next);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window() && event->type() == QEvent::Show)
            fitOnScreen(window());
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QMetaObject::Connection followFocus_;
};

} // namespace

QWidget* ClientArea::install(QWidget* window, QSize clientSize)
{
    Q_ASSERT(window->layout() == nullptr);
    // The order in which Tab visits the controls; moving a control to
    // another parent puts it at the end of that order.
    QList<QWidget*> tabOrder;
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder.append(w);
    }
    const QList<QWidget*> controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Made inside the window, so that a control moved onto it keeps the
    // window's font and palette: a control whose font changes rebuilds what
    // depends on it (a drop-down list makes its list's popup then), which
    // made showing the first window measurably slower.
    auto* client = new QWidget(window);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setMinimumSize(clientSize);
    for (QWidget* control : controls) {
        if (control->isWindow())
            continue;
        // Moving a control to another parent hides it; one that was not hidden
        // on purpose shows again with the window.
        const bool hiddenOnPurpose = control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide);
        control->setParent(client);
        control->setHidden(hiddenOnPurpose);
    }
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));

    auto* area = new ClientScrollArea(window);
    area->setObjectName(QLatin1String(kScrollAreaName));
    area->setFrameShape(QFrame::NoFrame);
    // The scroll area is no stop of the tab order: Tab walks the controls.
    area->setFocusPolicy(Qt::NoFocus);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The client area grows with the window, so that a control that fills
    // it (the editor's page control) fills the window, and never shrinks
    // below its least size: then the scroll bars appear.
    area->setWidgetResizable(true);
    area->setWidget(client);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    return client;
}

QScrollArea* ClientArea::scrollAreaOf(const QWidget* window)
{
    return window->findChild<QScrollArea*>(QLatin1String(kScrollAreaName), Qt::FindDirectChildrenOnly);
}
