#pragma once

#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tarnwick {

class OverlayController;

// What the capture flow puts in front of the user and waits for: the selection overlay,
// the self-timer, the save panel, and the pause after raising the desktop cover. The live
// ones by default; a test hands in its own.
struct CapturePrompts {
    // Shows the overlay with the pointer where it is.
    std::function<void(OverlayController& overlay, std::optional<GlobalPoint> cursor)> showOverlay;
    // True when the countdown ran out, false when the user cancelled it.
    std::function<QCoro::Task<bool>(int seconds, DisplayInfo display)> countdown;
    // The file chosen in a save panel; nothing when the user cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString name, QString folder)> askSaveLocation;
    std::function<QCoro::Task<>(std::chrono::milliseconds length)> sleep;

    static CapturePrompts live();
};

} // namespace tarnwick
