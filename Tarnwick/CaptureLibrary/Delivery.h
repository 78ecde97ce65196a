#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"

#include <QImage>

#include <optional>

namespace tarnwick {

// What a delivery hands back: the new history entry (with `savedFile` once the user save
// succeeded), its thumbnail, and why the user save or the history copy failed when one
// did. Neither waits for the other: a capture the history could not take (a full disk
// there) is still copied and saved; its item then has no history URL.
struct Delivery {
    CaptureItem item;
    // At most CaptureRenderer::thumbnailSize pixels on its longer side; nothing only when
    // none could be drawn.
    std::optional<QImage> thumbnail;
    std::optional<CaptureError> saveError;
    std::optional<CaptureError> historyError = std::nullopt;
};

} // namespace tarnwick
