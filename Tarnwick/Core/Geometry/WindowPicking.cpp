/*
 * Narrows the window server's list to the windows a user may pick and finds the one under a point.
 * Filtering keeps the order, so a front-to-back list passed through capturable still gives window
 * the front-most match.
 */
#include "Tarnwick/Core/Geometry/WindowPicking.h"

#include <algorithm>

namespace tarnwick::WindowPicking {

namespace {

constexpr int ordinaryLayer = 0;
constexpr double minimumSide = 20;

bool isCapturable(const RawWindow& window, qint32 excludingPID)
{
    // Standardised because width and height are signed: a side stored as -300 would otherwise fail
    // the minimum.
    const GlobalRect frame = window.info.frame.standardized();
    return window.layer == ordinaryLayer && window.alpha > 0 && window.info.ownerPID != excludingPID
        && frame.width() >= minimumSide && frame.height() >= minimumSide;
}

} // namespace

QList<WindowInfo> capturable(const QList<RawWindow>& windows, qint32 excludingPID)
{
    QList<WindowInfo> result;
    for (const RawWindow& window : windows) {
        if (isCapturable(window, excludingPID))
            result.append(window.info);
    }
    return result;
}

std::optional<WindowInfo> window(GlobalPoint at, const QList<WindowInfo>& windows)
{
    const auto it = std::find_if(windows.cbegin(), windows.cend(),
                                 [at](const WindowInfo& w) { return w.frame.contains(at); });
    return it == windows.cend() ? std::nullopt : std::optional(*it);
}

} // namespace tarnwick::WindowPicking
