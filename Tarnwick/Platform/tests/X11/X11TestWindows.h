#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <optional>

namespace tarnwick {
class XcbConnection;
}

namespace tarnwick::testing {

// A plain window made over a connection of the test's own, as another application would.
struct WindowSpec {
    QRect rect;
    quint32 backgroundPixel = 0x808080;
    std::optional<QByteArray> wmClass = {};  // the class part; the instance is "probe"
    std::optional<QString> title = {};       // as _NET_WM_NAME
    std::optional<qint32> pid = {};          // as _NET_WM_PID
    std::optional<QByteArray> type = {};     // a _NET_WM_WINDOW_TYPE name
    bool map = true;
};

xcb_window_t createWindow(const XcbConnection& x, const WindowSpec& spec);

// Waits (up to a few seconds) until the condition holds; whether it did.
template <typename Condition>
bool waitUntil(Condition condition, int milliseconds = 5000);

// _NET_CLIENT_LIST_STACKING, bottom to top.
QList<quint32> clientStacking(const XcbConnection& x);
// The window's outermost ancestor below the root (the window manager's frame) in root pixels.
std::optional<QRect> topLevelRect(const XcbConnection& x, xcb_window_t window);
// A message to the window manager about a window, as pagers and clients send them.
void sendToWindowManager(const XcbConnection& x, xcb_window_t window, const char* type, std::initializer_list<quint32> data);
std::optional<quint32> activeWindow(const XcbConnection& x);

} // namespace tarnwick::testing

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <typename Condition>
bool tarnwick::testing::waitUntil(Condition condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}
