/*
 * Orders the displays by whether they hold the mouse.
 */
#include "Tarnwick/Platform/X11/DisplayProviding.h"

#include <algorithm>

namespace tarnwick {

QList<DisplayInfo> DisplayProviding::displaysCursorFirst() const
{
    QList<DisplayInfo> result = displays();
    const auto location = cursorLocation();
    if (!location)
        return result;
    // Overlapping displays that both hold the pointer compare equal, so they move ahead together
    // in their given order.
    std::stable_sort(result.begin(), result.end(), [&](const DisplayInfo& a, const DisplayInfo& b) {
        return a.frame.contains(*location) && !b.frame.contains(*location);
    });
    return result;
}

} // namespace tarnwick
