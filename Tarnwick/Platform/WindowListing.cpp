/*
 * Looks up a window's frame by scanning capturableWindows() for its id; nothing when absent.
 */
#include "Tarnwick/Platform/WindowListing.h"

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
