#pragma once

#include "Tarnwick/Platform/X11/DisplayProviding.h"

#include <QPoint>

namespace tarnwick {

class XcbConnection;

// The coordinate space of the displays now: the primary monitor's height in points, 0
// without monitors.
CoordinateSpace currentCoordinateSpace(const XcbConnection& x);

// The pointer's root position; nothing when it cannot be read.
std::optional<QPoint> pointerRootPosition(const XcbConnection& x);

// Displays from the RandR monitors of the X screen, asked afresh on every call.
class LiveDisplayProvider : public DisplayProviding {
public:
    explicit LiveDisplayProvider(const XcbConnection& x) : m_x(x) { }

    QList<DisplayInfo> displays() const override;
    CoordinateSpace coordinateSpace() const override;
    std::optional<GlobalPoint> cursorLocation() const override;

private:
    const XcbConnection& m_x;
};

} // namespace tarnwick
