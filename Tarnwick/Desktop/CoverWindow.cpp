#include "Tarnwick/Desktop/CoverWindow.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QPainter>
#include <QScreen>

#include <array>

namespace tarnwick {

namespace {

constexpr Qt::WindowFlags coverFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint
    | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput;

constexpr uint32_t allDesktops = 0xFFFFFFFF;

} // namespace

CoverWindow::CoverWindow(const XcbConnection& x, QScreen* screen, const QColor& color, const QImage& picture)
    : QWidget(nullptr, coverFlags), m_color(color), m_picture(picture)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setScreen(screen);
    setGeometry(screen->geometry());
    m_picture.setDevicePixelRatio(screen->devicePixelRatio());
    setDesktopStates(x);
}

void CoverWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    if (!m_picture.isNull())
        painter.drawImage(rect(), m_picture);
}

// Set before the window is mapped, so that the window manager places it by them from the
// start; Qt adds its own states to these rather than replacing them.
void CoverWindow::setDesktopStates(const XcbConnection& x)
{
    const auto window = xcb_window_t(winId());
    const std::array<xcb_atom_t, 4> states{x.atom("_NET_WM_STATE_BELOW"), x.atom("_NET_WM_STATE_SKIP_TASKBAR"),
                                           x.atom("_NET_WM_STATE_SKIP_PAGER"), x.atom("_NET_WM_STATE_STICKY")};
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    // Our connection is not Qt's: wait until the server has the states before Qt maps.
    x.reply(xcb_get_input_focus_reply, xcb_get_input_focus(x.get()));
}

} // namespace tarnwick
