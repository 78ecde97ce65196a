#pragma once

#include "Tarnwick/Core/CaptureError.h"
#include "Tarnwick/Core/CaptureItem.h"
#include "Tarnwick/Core/CapturedImage.h"
#include "Tarnwick/Platform/Result.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarnwick {

// What a delivery hands back: the new history entry, its thumbnail, and why the user's
// file was not saved when it was not. The history entry stands either way.
struct Delivery {
    CaptureItem item;
    std::optional<QImage> thumbnail;
    std::optional<CaptureError> saveError;
};

// The part of the capture library that the capture flow uses: delivering a fresh capture,
// and the name, folder and save of the panel that asks for a file name. Main thread.
class CaptureDelivering {
public:
    virtual ~CaptureDelivering() = default;

    // Copies when `copying`, saves the user's file when `saving`; fails only when the
    // capture could not be encoded or stored in the history.
    virtual QCoro::Task<CaptureResult<Delivery>> deliver(CapturedImage capture, std::optional<bool> copying,
                                                         std::optional<bool> saving) = 0;
    virtual QString suggestedFileName(const CaptureItem& item) const = 0;
    virtual QString saveFolder() const = 0;
    // Writes the item's picture to the file and records it as the item's saved file.
    virtual QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl file) = 0;
};

} // namespace tarnwick
