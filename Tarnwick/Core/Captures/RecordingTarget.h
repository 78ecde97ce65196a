#pragma once

#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Geometry/WindowInfo.h"

#include <QString>

#include <optional>
#include <variant>

namespace tarnwick {

// What a screen recording films.
struct RecordingTarget {
    // A rectangle in global points on a display.
    struct Area {
        GlobalRect rect;
        DisplayInfo on;
        friend bool operator==(const Area&, const Area&) = default;
    };
    // One window, and the display it is on when that is known.
    struct Window {
        WindowInfo window;
        std::optional<DisplayInfo> on;
        friend bool operator==(const Window&, const Window&) = default;
    };
    // A whole display.
    struct Display {
        DisplayInfo display;
        friend bool operator==(const Display&, const Display&) = default;
    };

    std::variant<Area, Window, Display> value;

    // Nothing only for a window whose display is not known.
    std::optional<DisplayInfo> display() const;
    // Every case has a frame.
    GlobalRect frame() const;

    QString caseName() const;

    friend bool operator==(const RecordingTarget&, const RecordingTarget&) = default;
};

size_t qHash(const RecordingTarget& target, size_t seed = 0);

} // namespace tarnwick
