/*
 * Finds a window's frame by its id in capturableWindows(), empty when no entry matches.
 */
#include "Tarnwick/Platform/X11/WindowListing.h"

namespace tarnwick {

std::optional<GlobalRect> WindowListing::frame(quint32 of) const
{
    for (const WindowInfo& window : capturableWindows()) {
        if (window.id == of)
            return window.frame;
    }
    return std::nullopt;
}

} // namespace tarnwick
