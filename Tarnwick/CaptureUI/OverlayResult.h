#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Geometry/WindowInfo.h"
#include "Tarnwick/Platform/X11/DisplaySnapshot.h"

#include <QString>

#include <variant>

namespace tarnwick {

// How a selection on the overlay ended.
struct OverlayResult {
    // The selected rectangle in global points and the snapshot of the display where the
    // drag began, which the capture cuts from.
    struct Area {
        GlobalRect rect;
        DisplaySnapshot snapshot;
    };
    struct Window {
        WindowInfo window;
    };
    struct Cancelled { };

    std::variant<Area, Window, Cancelled> value;

    static OverlayResult area(const GlobalRect& rect, DisplaySnapshot snapshot) { return {Area{rect, std::move(snapshot)}}; }
    static OverlayResult window(const WindowInfo& window) { return {Window{window}}; }
    static OverlayResult cancelled() { return {Cancelled{}}; }

    const Area* asArea() const { return std::get_if<Area>(&value); }
    const Window* asWindow() const { return std::get_if<Window>(&value); }
    bool isCancelled() const { return std::holds_alternative<Cancelled>(value); }
};

} // namespace tarnwick
