#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>

#include <optional>

namespace kestrin {

// The windows of the application the user works in (the one whose window is active), as the
// window manager stacks them. Main thread only.
class FrontmostWindows {
public:
    // What the server and the window manager tell about one client window; a property that is
    // missing stays empty.
    struct Client {
        std::optional<qint32> pid;
        QList<QByteArray> types;  // the _NET_WM_WINDOW_TYPE names
        std::optional<double> opacity;  // 0 ... 1
        bool onScreen = false;  // viewable and not hidden (minimised)
        std::optional<QRect> frame;  // root pixels, the window manager's frame included
    };

    FrontmostWindows() = delete;

    // The frames, front to back, of the active application's ordinary windows on screen;
    // nothing when no window is active or the window manager keeps no stacking list.
    static std::optional<QList<QRect>> frames();

    // The frames of the clients (front to back) that belong to the process, lie on the normal
    // layer, are on screen and not fully transparent; in the same order.
    static QList<QRect> ofProcess(const QList<Client>& frontToBack, qint32 pid);
};

} // namespace kestrin
