#pragma once

#include "Tarnwick/CaptureLibrary/Delivery.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Captures/CapturedImage.h"
#include "Tarnwick/Platform/Result.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarnwick {

// The part of the capture library that the capture flow uses: delivering a fresh capture,
// and the name, folder and save of the panel that asks for a file name. LibraryDelivery
// is the CaptureLibrary's; tests hand in their own. Main thread.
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
