#pragma once

#include "Tarnwick/Core/Captures/CaptureMode.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

namespace tarnwick {

// A fresh capture on its way to the capture library, which stores it and makes the
// CaptureItem (passing on `displayID` and `sourceRect`). Never stored, never compared.
struct CapturedImage {
    QImage image;
    // Pixels per point.
    double scale = 1;
    CaptureMode mode = CaptureMode::area;
    std::optional<QString> appName;
    std::optional<QString> windowTitle;
    QDateTime date;
    std::optional<quint32> displayID;
    std::optional<GlobalRect> sourceRect;
};

} // namespace tarnwick
