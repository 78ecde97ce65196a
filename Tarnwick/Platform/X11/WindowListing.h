#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Geometry/WindowInfo.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarnwick {

// The windows the user can pick, the application in front, and where a window is now.
// Main thread.
class WindowListing {
public:
    virtual ~WindowListing() = default;

    // Front to back.
    virtual QList<WindowInfo> capturableWindows() const = 0;
    virtual std::optional<QString> frontmostAppName() const = 0;
    // By default the frame of that entry of capturableWindows().
    virtual std::optional<GlobalRect> frame(quint32 of) const;
};

} // namespace tarnwick
