#pragma once

#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Core/Captures/RecordingTarget.h"

#include <QList>
#include <QString>

namespace tarnwick {

// One recording as its caller describes it.
struct RecordingOptions {
    RecordingTarget target;
    // The recorder reads framesPerSecond, maxHeight, recordsSystemAudio, recordsMicrophone,
    // microphoneID, showsCursor and showsClicks; the writer also codec, quality and mono.
    RecordingSettings settings;
    // Our own windows that are to stay visible. X11 records the screen as it is shown, so
    // every window on it is visible anyway; kept for the callers that fill it.
    QList<quint32> includingWindows;
    QString fileURL;  // the movie file to write

    friend bool operator==(const RecordingOptions&, const RecordingOptions&) = default;
};

} // namespace tarnwick
