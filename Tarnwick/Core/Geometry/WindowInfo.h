#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QString>
#include <QtGlobal>

namespace tarnwick {

// A window as the rest of the system passes it around.
struct WindowInfo {
    quint32 id = 0;    // the window server's window number
    GlobalRect frame;  // global points
    qint32 ownerPID = 0;
    QString appName;
    QString title;     // may be empty

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

size_t qHash(const WindowInfo& window, size_t seed = 0);

} // namespace tarnwick
