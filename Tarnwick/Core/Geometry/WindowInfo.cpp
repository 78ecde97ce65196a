/*
 * Hashes a window by chaining the seed through the same five fields that its equality compares.
 */
#include "Tarnwick/Core/Geometry/WindowInfo.h"

namespace tarnwick {

size_t qHash(const WindowInfo& window, size_t seed)
{
    // This namespace's own qHash overloads hide the global ones, so those need the `::`.
    seed = ::qHash(window.id, seed);
    seed = qHash(window.frame, seed);
    seed = ::qHash(window.ownerPID, seed);
    seed = ::qHash(window.appName, seed);
    return ::qHash(window.title, seed);
}

} // namespace tarnwick
