#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

// A live level of one microphone while the set-up is up. Levels (0 to 1) arrive on the
// main thread; a device that cannot be opened gives none. Main thread.
class MicrophoneLevelMonitoring {
public:
    using Levels = std::function<void(float level)>;
    using Factory = std::function<std::unique_ptr<MicrophoneLevelMonitoring>(Levels onLevel)>;

    virtual ~MicrophoneLevelMonitoring() = default;

    // No id: the default input. Replaces the device listened to before.
    virtual void listen(const std::optional<QString>& deviceID) = 0;
    virtual void stop() = 0;
};

} // namespace tarnwick
