#include "KestrinKit/KestrinSystem/AppWindows.h"

#include "KestrinKit/KestrinSystem/Pause.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace kestrin {

namespace {

struct Presence {
    // Destroyed windows drop out by themselves: a destroyed window is a closed one.
    std::vector<QPointer<QWidget>> tracked;
    int holdCount = 0;
    ActivationPolicy policy = ActivationPolicy::accessory;

    void prune()
    {
        std::erase_if(tracked, [](const QPointer<QWidget>& window) { return window.isNull(); });
    }
};

Presence& presence()
{
    static Presence state;
    return state;
}

bool isApplicationActive()
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool isOrdinaryWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && (type == Qt::Window || type == Qt::Dialog);
}

// The window that stands for the application when it asks to come forward: the given
// one, else the first ordinary window on screen.
QWidget* frontCandidate(QWidget* window)
{
    if (window && window->isVisible())
        return window;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto found = std::find_if(windows.begin(), windows.end(), isOrdinaryWindow);
    return found == windows.end() ? nullptr : *found;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window manager honours an activation that a pager asks for even when it would
// refuse the application's own request (focus-stealing prevention).
void activateAsPager(QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window->windowHandle())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
    constexpr uint32_t sourcePager = 2;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = sourcePager;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

void raiseAndFocus(QWidget* window)
{
    window->raise();
    window->activateWindow();
}

} // namespace

QCoro::Task<> AppWindows::activate(QWidget* window)
{
    QPointer<QWidget> held(window);
    if (presence().policy != ActivationPolicy::regular) {
        presence().policy = ActivationPolicy::regular;
        co_await pause(100ms);
    }
    if (QWidget* front = frontCandidate(held))
        raiseAndFocus(front);
    co_await pause(150ms);
    if (!isApplicationActive()) {
        if (QWidget* front = frontCandidate(held))
            activateAsPager(front);
        co_await pause(100ms);
    }
    if (held)
        raiseAndFocus(held);
}

void AppWindows::returnToMenuBarIfIdle()
{
    if (isIdle())
        presence().policy = ActivationPolicy::accessory;
}

void AppWindows::track(QWidget* window)
{
    const auto isWindow = [window](const QPointer<QWidget>& tracked) { return tracked == window; };
    if (!window || std::ranges::any_of(presence().tracked, isWindow))
        return;
    presence().tracked.emplace_back(window);
}

void AppWindows::untrack(QWidget* window)
{
    const auto removed =
        std::erase_if(presence().tracked, [window](const QPointer<QWidget>& tracked) { return tracked == window; });
    if (removed > 0 && isIdle())
        presence().policy = ActivationPolicy::accessory;
}

void AppWindows::hold()
{
    ++presence().holdCount;
    presence().policy = ActivationPolicy::regular;
}

void AppWindows::release()
{
    if (presence().holdCount < 1)
        return;
    --presence().holdCount;
    if (isIdle())
        presence().policy = ActivationPolicy::accessory;
}

bool AppWindows::hasOpenWindows()
{
    presence().prune();
    return !presence().tracked.empty();
}

bool AppWindows::isIdle()
{
    return !hasOpenWindows() && presence().holdCount == 0;
}

int AppWindows::holdCount()
{
    return presence().holdCount;
}

ActivationPolicy AppWindows::activationPolicy()
{
    return presence().policy;
}

} // namespace kestrin
