#pragma once

#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Recording/RecordingChoice.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tarnwick {

// The set-up of one recording, shown beside its target: the size of an area, the sound
// and pointer options, video or GIF; it answers the choice. Main thread.
class RecordingSetupChoosing {
public:
    using Ready = std::function<void()>;

    virtual ~RecordingSetupChoosing() = default;

    // Called once, when the set-up is on screen and takes the keys.
    virtual void setOnReady(Ready onReady) = 0;

    // Shows the set-up near the rectangle and waits for the choice; `cancelled` also when
    // done() ends it.
    virtual QCoro::Task<RecordingChoice> choose(std::optional<GlobalRect> near, std::optional<DisplayInfo> on,
                                                CoordinateSpace space) = 0;
    // Follows the target's rectangle while it is adjusted.
    virtual void place(std::optional<GlobalRect> near, std::optional<DisplayInfo> on, CoordinateSpace space) = 0;
    // Closes the set-up and answers the pending choose(); later calls do nothing.
    virtual void done(RecordingChoice choice) = 0;

    // The size shown, in whole points.
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    // Writes the user's choices (sound, pointer, GIF) into the settings; nothing else.
    virtual void apply(RecordingSettings& settings) const = 0;
};

} // namespace tarnwick
