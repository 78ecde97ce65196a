#pragma once

#include "Tarnwick/Core/Geometry/DisplayInfo.h"

#include <QImage>

namespace tarnwick {

// One captured display: the display as the caller described it and its whole picture.
struct DisplaySnapshot {
    DisplayInfo display;
    QImage image;
};

} // namespace tarnwick
