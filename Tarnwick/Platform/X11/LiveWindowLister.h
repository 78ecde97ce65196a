#pragma once

#include "Tarnwick/Core/Geometry/RawWindow.h"
#include "Tarnwick/Platform/X11/WindowListing.h"

#include <QByteArray>
#include <QList>
#include <QRect>

#include <array>
#include <optional>

namespace tarnwick {

class ScreenLayout;
class XcbConnection;

// The window manager's client windows (EWMH), read afresh on every call. A window's id is
// its client window; its frame is what the user sees, the window manager's frame included.
class LiveWindowLister : public WindowListing {
public:
    // What the server and the window manager tell about one client window; a property
    // that is missing stays empty.
    struct Facts {
        quint32 id = 0;
        std::optional<QRect> clientRect;  // root pixels; none when the window is gone
        std::optional<std::array<quint32, 4>> frameExtents;  // left, right, top, bottom
        std::optional<qint32> pid;
        std::optional<QString> appName;
        std::optional<QString> title;
        QList<QByteArray> types;  // the _NET_WM_WINDOW_TYPE names
        std::optional<double> opacity;  // 0 ... 1
        bool onScreen = false;  // viewable and not hidden (minimised)
    };

    explicit LiveWindowLister(const XcbConnection& x) : m_x(x) { }

    QList<WindowInfo> capturableWindows() const override;
    std::optional<QString> frontmostAppName() const override;
    // Any window the server still knows, listed or not (the application's own included).
    std::optional<GlobalRect> frame(quint32 of) const override;

    // Nothing when the window is gone. A window without a process id gets 0 (no process
    // of ours), without a name or title empty texts, without a type layer 0, without an
    // opacity 1.
    static std::optional<RawWindow> parse(const Facts& facts, const ScreenLayout& layout);
    // 0 for ordinary application windows (no type, normal, dialog, utility, toolbar,
    // splash); below for the desktop, above for docks, menus, tooltips and notifications.
    static int layer(const QList<QByteArray>& types);

private:
    QList<Facts> facts(const QList<quint32>& windows) const;

    const XcbConnection& m_x;
};

} // namespace tarnwick
