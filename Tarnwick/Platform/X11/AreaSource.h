#pragma once

#include "KestrinKit/KestrinDiagnostics/PlatformError.h"
#include "Tarnwick/Platform/Result.h"

#include <QImage>

#include <functional>
#include <memory>

namespace tarnwick {

class AreaFrames;

// One running watch of a screen area: it tells its frames when the area changed or when
// it can no longer be watched, and reads the area's pixels on demand. Destroying it ends
// the watch.
class AreaSource {
public:
    virtual ~AreaSource() = default;

    // Takes in what the system has reported so far (changes go to the frames).
    virtual void poll() = 0;
    virtual Result<QImage, kestrin::PlatformError> grab() = 0;
};

// Starts a watch reporting to the frames given (which outlive it).
using AreaSourceFactory =
    std::function<Result<std::unique_ptr<AreaSource>, kestrin::PlatformError>(AreaFrames& frames)>;

} // namespace tarnwick
