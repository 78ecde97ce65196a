#pragma once

#include "Tarnwick/CaptureLibrary/VideoDestination.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Platform/Media/VideoEdit.h"
#include "Tarnwick/Platform/Media/VideoEncoding.h"
#include "Tarnwick/Platform/Result.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tarnwick {

// What the video editor asks of the capture library.
class VideoEditing {
public:
    virtual ~VideoEditing() = default;

    // The edited movie to a new file, or over the recording in the history; the item as it
    // is afterwards.
    virtual QCoro::Task<CaptureResult<CaptureItem>> applyEdit(CaptureItem item, VideoEdit edit, VideoEncoding encoding,
                                                              VideoDestination destination) = 0;
    virtual QString suggestedFileName(const CaptureItem& item) const = 0;
    virtual QString saveFolder() const = 0;
};

} // namespace tarnwick
