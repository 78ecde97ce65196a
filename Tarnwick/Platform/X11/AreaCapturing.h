#pragma once

#include "Tarnwick/Platform/Result.h"

#include <QImage>

#include <QCoro/QCoroTask>

namespace tarnwick {

// A live picture of one screen area. Main thread; one caller asks for frames one after
// another, never from two tasks at once.
class AreaCapturing {
public:
    virtual ~AreaCapturing() = default;

    // Starts the stream on the first call, then hands out the newest picture of the area,
    // waiting a short while for one newer than the last handed out; the same picture
    // again when nothing newer came.
    virtual QCoro::Task<CaptureResult<QImage>> frame() = 0;
    // Ends the stream; a later frame() starts a new one.
    virtual void stop() = 0;
};

} // namespace tarnwick
