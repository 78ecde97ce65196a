#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"

#include <QImage>

#include <optional>

namespace tarnwick {

// What a delivery hands back: the new history entry (with `savedFile` once the user save
// succeeded), its thumbnail, and why the user save failed when it did. The history entry
// stands either way.
struct Delivery {
    CaptureItem item;
    // At most CaptureRenderer::thumbnailSize pixels on its longer side; nothing only when
    // none could be drawn.
    std::optional<QImage> thumbnail;
    std::optional<CaptureError> saveError;
};

} // namespace tarnwick
