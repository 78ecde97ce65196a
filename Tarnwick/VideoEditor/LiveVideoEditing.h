/*
 * Declares the thin adapter that lets the editor save through the capture library while knowing
 * only the VideoEditing interface.
 */
#pragma once

#include "Tarnwick/VideoEditor/VideoEditing.h"

namespace tarnwick {

class CaptureLibrary;

// VideoEditing by the capture library.
class LiveVideoEditing final : public VideoEditing {
public:
    explicit LiveVideoEditing(CaptureLibrary& library) : m_library(library) { }

    QCoro::Task<CaptureResult<CaptureItem>> applyEdit(CaptureItem item, VideoEdit edit, VideoEncoding encoding,
                                                      VideoDestination destination) override;
    QString suggestedFileName(const CaptureItem& item) const override;
    QString saveFolder() const override;

private:
    // Not owned: it must outlive this object and any applyEdit() still running.
    CaptureLibrary& m_library;
};

} // namespace tarnwick
