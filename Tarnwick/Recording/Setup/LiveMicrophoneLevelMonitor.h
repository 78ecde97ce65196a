#pragma once

#include "Tarnwick/Recording/Setup/MicrophoneLevelMonitoring.h"

namespace tarnwick {

class MicrophoneMonitor;

// The sound server's level of a microphone, through the shared monitor.
class LiveMicrophoneLevelMonitor final : public MicrophoneLevelMonitoring {
public:
    explicit LiveMicrophoneLevelMonitor(Levels onLevel);
    ~LiveMicrophoneLevelMonitor() override;

    static Factory factory();

    void listen(const std::optional<QString>& deviceID) override;
    void stop() override;

private:
    std::unique_ptr<MicrophoneMonitor> m_monitor;
};

} // namespace tarnwick
