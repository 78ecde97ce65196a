#pragma once

#include "Tarnwick/CaptureLibrary/Delivery.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Platform/Media/RecordedVideo.h"
#include "Tarnwick/Platform/Result.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarnwick {

// The part of the capture library that recordings use: where the next movie is written,
// storing a finished one in the history, and its GIF. LiveRecordingStore is the
// CaptureLibrary's; tests hand in their own. Main thread.
class RecordingStoring {
public:
    virtual ~RecordingStoring() = default;

    // A fresh file in "Recordings in progress".
    virtual QUrl newRecordingFile() const = 0;
    // Stores the movie as a new history entry; a failed user save is told in the Delivery.
    virtual QCoro::Task<CaptureResult<Delivery>> deliverRecording(RecordedVideo video,
                                                                  RecordingSettings::FileFormat format,
                                                                  std::optional<QString> appName,
                                                                  std::optional<QString> windowTitle,
                                                                  QDateTime date) = 0;
    // Makes the recording's GIF and saves it into the save folder.
    virtual QCoro::Task<CaptureResult<QUrl>> saveGIF(CaptureItem item) = 0;
};

} // namespace tarnwick
