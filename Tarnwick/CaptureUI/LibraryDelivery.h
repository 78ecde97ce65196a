#pragma once

#include "Tarnwick/CaptureUI/CaptureDelivering.h"

namespace tarnwick {

class CaptureLibrary;

// The capture flow's delivery through the application's one capture library, which must
// outlive it.
class LibraryDelivery final : public CaptureDelivering {
public:
    explicit LibraryDelivery(CaptureLibrary& library) : m_library(library) { }

    QCoro::Task<CaptureResult<Delivery>> deliver(CapturedImage capture, std::optional<bool> copying,
                                                 std::optional<bool> saving) override;
    QString suggestedFileName(const CaptureItem& item) const override;
    QString saveFolder() const override;
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl file) override;

private:
    CaptureLibrary& m_library;
};

} // namespace tarnwick
