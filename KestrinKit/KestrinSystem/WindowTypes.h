#pragma once

#include <QByteArray>
#include <QList>

#include <span>
#include <utility>

namespace kestrin {

// The EWMH window types (_NET_WM_WINDOW_TYPE) and the layers they stand for: 0 for ordinary
// application windows, below for the desktop, above for docks, menus, tooltips and
// notifications.
class WindowTypes {
public:
    WindowTypes() = delete;

    static std::span<const std::pair<const char*, int>> layers();
    // The layer of the first type the window names that we know (the one it prefers); 0 for a
    // window that names none of them.
    static int layer(const QList<QByteArray>& types);
};

} // namespace kestrin
