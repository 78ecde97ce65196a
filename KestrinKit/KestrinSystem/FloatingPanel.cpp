/*
 * Builds frameless tool windows that stay on top and keeps their stacking by level within the
 * process. A shared list holds the live panels: the constructor adds one, the destructor takes it
 * out and orderFront() moves it to the end before raising the visible panels of higher levels
 * again. Showing passes through setVisible(), which may hold the panel back, and then showEvent(),
 * which sets the window manager's hints before the window is mapped. Mouse presses are handed to
 * the window system as moves or resizes.
 */
#include "KestrinKit/KestrinSystem/FloatingPanel.h"

#include "KestrinKit/KestrinSystem/FramePassThrough.h"
#include "KestrinKit/KestrinSystem/PanelsAside.h"
#include "KestrinKit/KestrinSystem/WindowOutline.h"
#include "KestrinKit/KestrinSystem/WindowsOverPanels.h"
#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace kestrin {

namespace {

// Every live panel, in the order they were last ordered front.
std::vector<FloatingPanel*>& panels()
{
    static std::vector<FloatingPanel*> all;
    return all;
}

// The X11 window manager knows two layers for our panels at most (above and normal), so
// levels are kept among ourselves: after a panel comes up, the visible panels of higher
// levels are raised again, lowest level first.
void raisePanelsAbove(const FloatingPanel* panel)
{
    std::vector<FloatingPanel*> higher;
    for (FloatingPanel* other : panels()) {
        if (other != panel && other->isVisible() && other->level() > panel->level())
            higher.push_back(other);
    }
    // Stable, so panels of equal level keep the order they were last ordered front in. With levels
    // 3, 25 and 101 visible, ordering the first front raises 25 and then 101; ordering 25 front
    // raises 101 alone.
    std::stable_sort(higher.begin(), higher.end(),
                     [](const FloatingPanel* a, const FloatingPanel* b) { return a->level() < b->level(); });
    for (FloatingPanel* other : higher)
        other->raise();
}

Qt::WindowFlags flagsFor(const PanelBehaviour& behaviour)
{
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!behaviour.focusable)
        flags |= Qt::WindowDoesNotAcceptFocus;
    if (!behaviour.clickable)
        flags |= Qt::WindowTransparentForInput;
    return flags;
}

constexpr int resizeMargin = 6;
constexpr uint32_t allDesktops = 0xFFFFFFFF;

} // namespace

// The outline is given m_translucent, so that member must stay declared before m_outline: members
// are initialised in the order of their declaration.
FloatingPanel::FloatingPanel(const QRect& frame, WindowLevel level, const PanelBehaviour& behaviour)
    : QWidget(nullptr, flagsFor(behaviour))
    , m_level(level)
    , m_behaviour(behaviour)
    , m_translucent(X11Session::compositorRunning())
    , m_outline(new WindowOutline(*this, m_translucent))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Closing the last visible panel must not end an application that lives in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    if (m_translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over an edge.
    if (behaviour.resizable)
        setMouseTracking(true);
    if (!behaviour.clickable)
        m_passThrough = std::make_unique<FramePassThrough>(*this);
    setGeometry(frame);
    panels().push_back(this);
    // Our ordinary windows that come up while panels are on screen go above them.
    WindowsOverPanels::instance();
}

FloatingPanel::~FloatingPanel()
{
    // Leaves the list first, so that nobody walking stackingOrder() from here on meets a
    // half-destroyed panel.
    std::erase(panels(), this);
    WindowsOverPanels::panelHidden();
}

void FloatingPanel::LaterDeleter::operator()(FloatingPanel* panel) const
{
    // Without an application left (at exit) the panel is let go with the process.
    if (QCoreApplication::instance())
        panel->deleteLater();
}

const std::vector<FloatingPanel*>& FloatingPanel::stackingOrder()
{
    return panels();
}

void FloatingPanel::setVisible(bool visible)
{
    // Returns before QWidget hears of it, so a panel held back stays hidden and gets no showEvent
    // yet.
    if (visible && PanelsAside::holdsBack(*this))
        return;
    // A hide also withdraws a show that is still being held back; otherwise the panel would
    // reappear after its owner had hidden it.
    if (!visible)
        PanelsAside::forget(*this);
    QWidget::setVisible(visible);
    if (!visible)
        WindowsOverPanels::panelHidden();
}

void FloatingPanel::setCornerRadius(qreal radius)
{
    m_cornerRadius = std::max<qreal>(radius, 0);
    m_outline->setCornerRadius(m_cornerRadius);
}

void FloatingPanel::setContent(QWidget* content)
{
    // A widget takes no second layout while it has one. Deleting the layout leaves the content
    // widget alive, so passing the same content again just lays it out anew.
    delete layout();
    // Deferred, since the call may come from a handler of the old content itself.
    if (m_content && m_content != content)
        m_content->deleteLater();
    m_content = content;
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    if (content)
        fill->addWidget(content);
}

void FloatingPanel::orderFront()
{
    show();
    raise();
    // Ordering A front turns A, B, C into B, C, A. This happens even when the show was held back,
    // so the list records the request and not what is on screen.
    std::erase(panels(), this);
    panels().push_back(this);
    raisePanelsAbove(this);
}

void FloatingPanel::orderOut()
{
    hide();
}

void FloatingPanel::setClickable(bool clickable)
{
    if (m_behaviour.clickable == clickable)
        return;
    m_behaviour.clickable = clickable;
    // Through the window handle: QWidget::setWindowFlags would hide the panel and make its
    // window anew.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowTransparentForInput, !clickable);
    else
        setWindowFlag(Qt::WindowTransparentForInput, !clickable);
    // The pass-through helper exists exactly while the panel is not clickable, as the constructor
    // sets it up.
    if (clickable) {
        if (m_passThrough)
            m_passThrough->release();
        m_passThrough.reset();
    } else {
        m_passThrough = std::make_unique<FramePassThrough>(*this);
    }
}

void FloatingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Sent before Qt maps the window, which is when the window manager reads the hints.
    applyWindowManagerHints();
}

void FloatingPanel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        PanelsAside::forget(*this);
}

void FloatingPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !windowHandle()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Edges go before moving, so a panel that is both movable and resizable resizes at its border.
    // When the platform declines either request, the press falls through to the next choice and at
    // last to QWidget.
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (edges && windowHandle()->startSystemResize(edges))
        return;
    if (m_behaviour.movable && windowHandle()->startSystemMove())
        return;
    QWidget::mousePressEvent(event);
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_behaviour.resizable && event->buttons() == Qt::NoButton) {
        const Qt::Edges edges = edgesAt(event->position().toPoint());
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // Falling means the diagonal from top left to bottom right, shared by those two
            // corners; the other two take the rising cursor.
            const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else if (horizontal || vertical) {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        } else {
            unsetCursor();
        }
    }
    QWidget::mouseMoveEvent(event);
}

Qt::Edges FloatingPanel::edgesAt(const QPoint& position) const
{
    // In a panel 200 wide, x from 0 to 5 is the left edge and 194 to 199 the right one. A corner
    // yields two edges at once, and a panel that is not resizable yields none.
    Qt::Edges edges;
    if (!m_behaviour.resizable)
        return edges;
    if (position.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void FloatingPanel::applyWindowManagerHints()
{
    if (!X11Session::connection())
        return;
    // Repeated on every show, because a window manager may remove the desktop and state properties
    // when a window is withdrawn.
    const auto window = xcb_window_t(winId());
    X11Session::setCardinal(window, "_NET_WM_DESKTOP", allDesktops);
    QList<QByteArray> states{"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_STICKY"};
    if (m_behaviour.transient)
        states.append("_NET_WM_STATE_SKIP_PAGER");
    X11Session::addStatesBeforeMapping(window, states);
    // Honoured by picom and compton; other compositors follow their own rules.
    if (m_behaviour.shadow)
        X11Session::removeProperty(window, "_COMPTON_SHADOW");
    else
        X11Session::setCardinal(window, "_COMPTON_SHADOW", 0);
}

} // namespace kestrin
