#include "KestrinKit/KestrinSystem/WindowsOverPanels.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kestrin {

namespace {

QPointer<WindowsOverPanels>& watcher()
{
    static QPointer<WindowsOverPanels> one;
    return one;
}

// A window the user works in: not a panel, menu, tool tip or pop-up, not one that asked for
// a layer of its own (the desktop cover below, a window on top by its own choice) and not
// one the window manager leaves alone (the tray icon).
bool isOrdinaryWindow(const QWidget& widget)
{
    if (!widget.isWindow())
        return false;
    const Qt::WindowType type = widget.windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    constexpr Qt::WindowFlags ownLayer = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowStaysOnBottomHint | Qt::BypassWindowManagerHint | Qt::X11BypassWindowManagerHint;
    return !(widget.windowFlags() & ownLayer);
}

constexpr const char* aboveState = "_NET_WM_STATE_ABOVE";

xcb_window_t windowOf(const QWidget& window)
{
    return xcb_window_t(window.internalWinId());
}

} // namespace

WindowsOverPanels::WindowsOverPanels() : QObject(QCoreApplication::instance())
{
    QCoreApplication::instance()->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WindowsOverPanels::focusChanged);
}

WindowsOverPanels& WindowsOverPanels::instance()
{
    if (!watcher())
        watcher() = new WindowsOverPanels; // owned by the application object
    return *watcher();
}

void WindowsOverPanels::bringForward(QWidget* window)
{
    if (window && window->isVisible() && isOrdinaryWindow(*window) && panelsBeneathNewWindows())
        instance().lift(window);
}

bool WindowsOverPanels::isLifted(const QWidget* window)
{
    if (!watcher() || !window)
        return false;
    const auto& lifted = watcher()->m_lifted;
    return std::any_of(lifted.begin(), lifted.end(), [window](const QPointer<QWidget>& w) { return w == window; });
}

bool WindowsOverPanels::anyLifted()
{
    return watcher() && !watcher()->m_lifted.empty();
}

bool WindowsOverPanels::panelsBeneathNewWindows()
{
    const std::vector<FloatingPanel*>& panels = FloatingPanel::stackingOrder();
    return std::any_of(panels.begin(), panels.end(), [](const FloatingPanel* panel) {
        return panel->isVisible() && panel->behaviour().beneathNewWindows;
    });
}

void WindowsOverPanels::panelHidden()
{
    if (watcher() && watcher()->anyLifted() && !panelsBeneathNewWindows())
        watcher()->lowerAll();
}

bool WindowsOverPanels::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::Hide) {
        // Unmapped already: the state is the window's own to change again.
        if (isLifted(widget)) {
            X11Session::removeStateWhileUnmapped(windowOf(*widget), aboveState);
            forget(widget);
        }
        return false;
    }
    // Sent before Qt maps the window: the window manager maps it in the panels' layer, where
    // it comes on top.
    if (isOrdinaryWindow(*widget) && panelsBeneathNewWindows() && !isLifted(widget)) {
        X11Session::addStatesBeforeMapping(windowOf(*widget), {aboveState});
        remember(widget);
    }
    return false;
}

void WindowsOverPanels::lift(QWidget* window)
{
    if (!isLifted(window)) {
        X11Session::setStateOfMapped(windowOf(*window), aboveState, true);
        remember(window);
    }
    window->raise();
}

void WindowsOverPanels::remember(QWidget* window)
{
    // A window let go while shown sends no hide on the way.
    connect(window, &QObject::destroyed, this, [this, window] { forget(window); });
    std::vector<QPointer<QWidget>> lifted = m_lifted;
    lifted.emplace_back(window);
    setLifted(std::move(lifted));
}

void WindowsOverPanels::forget(QWidget* window)
{
    disconnect(window, &QObject::destroyed, this, nullptr);
    std::vector<QPointer<QWidget>> lifted = m_lifted;
    std::erase_if(lifted, [window](const QPointer<QWidget>& w) { return !w || w == window; });
    setLifted(std::move(lifted));
}

void WindowsOverPanels::lowerAll()
{
    for (const QPointer<QWidget>& window : m_lifted) {
        if (!window)
            continue;
        disconnect(window, &QObject::destroyed, this, nullptr);
        X11Session::setStateOfMapped(windowOf(*window), aboveState, false);
    }
    setLifted({});
}

void WindowsOverPanels::setLifted(std::vector<QPointer<QWidget>> lifted)
{
    const bool before = !m_lifted.empty();
    m_lifted = std::move(lifted);
    if (before != !m_lifted.empty())
        emit liftedChanged(!m_lifted.empty());
}

void WindowsOverPanels::focusChanged(QWindow* focus)
{
    // Another program has the keyboard: the user left our window, which goes back among the
    // other programs' windows.
    if (!focus && anyLifted())
        lowerAll();
}

} // namespace kestrin
