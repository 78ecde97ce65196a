/*
 * Adapts the storage interface of recordings to the capture library, adding no state beyond a
 * reference to it.
 */
#pragma once

#include "Tarnwick/Recording/RecordingStoring.h"

namespace tarnwick {

class CaptureLibrary;

// Recordings stored through the application's one capture library, which must outlive it.
class LiveRecordingStore final : public RecordingStoring {
public:
    explicit LiveRecordingStore(CaptureLibrary& library) : m_library(library) { }

    QUrl newRecordingFile() const override;
    QCoro::Task<CaptureResult<Delivery>> deliverRecording(RecordedVideo video, RecordingSettings::FileFormat format,
                                                          std::optional<QString> appName,
                                                          std::optional<QString> windowTitle, QDateTime date) override;
    QCoro::Task<CaptureResult<QUrl>> saveGIF(CaptureItem item) override;

private:
    // Being a reference, it can be used from the const newRecordingFile() even for library calls
    // that are not const.
    CaptureLibrary& m_library;
};

} // namespace tarnwick
