#include "toolkit/ClientArea.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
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
    if (end - start > length) {
        const int seen = std::min(end, value + length) - std::max(start, value);
        if (2 * seen >= length)
            return value;
        return start;
    }
    // A span that fits the view but not with both margins shows whole, with
    // what room there is around it.
    const int margin = std::min(kMargin, (length - (end - start)) / 2);
    if (start - margin < value)
        return start - margin;
    if (end + margin > value + length)
        return end + margin - length;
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

// Whether layout, or a layout nested in it, places widget.
bool places(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->layout() && places(item->layout(), widget))
            return true;
    }
    return false;
}

// Widens extent to where the controls on container end, in client
// coordinates, container's size following the client's. A control placed
// by hand ends where its geometry ends; one placed by a layout grows with
// the client, so what counts of it is what lies on it (a page control's
// page, a panel with its own layout) or, for a plain control, its least
// size. The room between container's far edges and the client's (a
// layout's margins, a page control's frame) stays as it is.
void widenToControls(const QWidget* client, const QWidget* container, QSize& extent)
{
    if (const auto* pages = qobject_cast<const QTabWidget*>(container)) {
        if (const QWidget* page = pages->currentWidget())
            widenToControls(client, page, extent);
        return;
    }
    const QRect box(container->mapTo(client, QPoint(0, 0)), container->size());
    const QSize room(client->width() - (box.x() + box.width()), client->height() - (box.y() + box.height()));
    const QLayout* layout = container->layout();
    for (const QWidget* control : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow() || !control->isVisibleTo(container))
            continue;
        const QPoint at = control->mapTo(client, QPoint(0, 0));
        QSize size = control->size();
        if (layout && places(layout, control)) {
            if (control->layout() || qobject_cast<const QTabWidget*>(control)) {
                widenToControls(client, control, extent);
                continue;
            }
            size = control->minimumSize().expandedTo(control->minimumSizeHint());
        }
        extent = extent.expandedTo(QSize(at.x() + size.width(), at.y() + size.height()) + room);
    }
    if (layout)
        extent = extent.expandedTo(layout->totalMinimumSize() + QSize(box.x(), box.y()) + room);
}

// The least size of client that keeps each of its visible controls whole.
QSize controlsExtent(const QWidget* client)
{
    QSize extent(0, 0);
    widenToControls(client, client, extent);
    return extent;
}

// Makes a window no larger than its screen's available area, frame
// included, and moves it onto that area: a window larger than the screen
// would put some of its controls where no scrolling reaches them. Within
// that area it is made at least least large, so that its controls show
// without scrolling where they can. A window
// to be maximised is fitted too; the desktop sizes it the same, and where
// no window manager does, it fits all the same.
void fitOnScreen(QWidget* window, QSize least)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize room = available.size() - frame;
    // Large enough for its controls, as far as the screen allows.
    const QSize fitted = window->size().expandedTo(least).boundedTo(room);
    if (fitted != window->size())
        window->resize(fitted);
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
        if (watched == window() && event->type() == QEvent::Show) {
            fitToControls();
            fitOnScreen(window(), widget() ? widget()->minimumSize() : QSize());
        }
        // QScrollArea watches its widget already. Not on a resize: then the
        // client area's layout has not placed its controls anew yet.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            fitToControls();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // The client area's least size is where its controls end, measured
    // anew as the window shows and as the client area's layout changes:
    // a scroll bar shows only when a control would lie out of view without.
    void fitToControls()
    {
        QWidget* client = widget();
        if (!client)
            return;
        const QSize extent = controlsExtent(client);
        if (extent == client->minimumSize())
            return;
        client->setMinimumSize(extent);
        // A smaller least size resizes nothing; the scroll bars are set anew
        // all the same.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }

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
    // The window's designed size until it shows; from then on, where its
    // controls end.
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
