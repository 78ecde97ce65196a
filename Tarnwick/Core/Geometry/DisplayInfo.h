#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QtGlobal>

namespace tarnwick {

// One display as the display service reports it.
struct DisplayInfo {
    quint32 id = 0;
    GlobalRect frame;        // global points
    double scale = 1;        // pixels per point
    double notchHeight = 0;  // points cut off at the top; 0 on displays without such a band

    // The size of the display's captured image, rounded half away from zero.
    int pixelWidth() const;
    int pixelHeight() const;

    // The frame without the band at the top.
    GlobalRect frameBelowNotch() const;

    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

size_t qHash(const DisplayInfo& display, size_t seed = 0);

} // namespace tarnwick
