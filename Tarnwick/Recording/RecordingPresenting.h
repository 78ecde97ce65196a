#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Commands/RecordingCommand.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Recording/RecordingBarShowing.h"
#include "Tarnwick/Recording/RecordingFrameShowing.h"
#include "Tarnwick/Recording/RecordingSetupChoosing.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tarnwick {

class RecordingStatus;

// What a recording shows the user: its frame, its set-up, its control bar, the countdown
// and notices. Each make may answer nothing where this version has no such window. Main
// thread.
class RecordingPresenting {
public:
    using SizeTyped = std::function<void(int width, int height)>;
    using Perform = std::function<void(RecordingCommand command)>;

    virtual ~RecordingPresenting() = default;

    // Hidden until shown; kept inside `bounds`.
    virtual std::unique_ptr<RecordingFrameShowing> makeFrame(const GlobalRect& rect, const GlobalRect& bounds,
                                                             CoordinateSpace space) = 0;
    // `size` in points; only an area's size may be typed (reported through `onSize`).
    virtual std::unique_ptr<RecordingSetupChoosing> makeSetup(double width, double height, bool editableSize,
                                                              const RecordingSettings& settings, SizeTyped onSize) = 0;
    virtual std::unique_ptr<RecordingBarShowing> makeBar(const RecordingStatus& status, Perform perform) = 0;
    // True when it ran out (at once below one second), false when the user or the token
    // cancelled it.
    virtual QCoro::Task<bool> countdown(int seconds, DisplayInfo display, CoordinateSpace space,
                                        CancellationToken token) = 0;
    virtual void toast(const QString& title, const QString& detail, const QString& symbol) = 0;
};

} // namespace tarnwick
