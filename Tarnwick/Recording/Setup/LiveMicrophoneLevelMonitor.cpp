/*
 * Hands every call on to a MicrophoneMonitor it owns, which gets the level callback at
 * construction, so that callers need only the MicrophoneLevelMonitoring interface.
 */
#include "Tarnwick/Recording/Setup/LiveMicrophoneLevelMonitor.h"

#include "Tarnwick/Platform/Media/MicrophoneMonitor.h"

namespace tarnwick {

LiveMicrophoneLevelMonitor::LiveMicrophoneLevelMonitor(Levels onLevel)
    : m_monitor(std::make_unique<MicrophoneMonitor>(std::move(onLevel)))
{
}

// Defaulted here because the header only declares MicrophoneMonitor, and unique_ptr needs the
// whole type to delete it.
LiveMicrophoneLevelMonitor::~LiveMicrophoneLevelMonitor() = default;

MicrophoneLevelMonitoring::Factory LiveMicrophoneLevelMonitor::factory()
{
    return [](Levels onLevel) { return std::make_unique<LiveMicrophoneLevelMonitor>(std::move(onLevel)); };
}

void LiveMicrophoneLevelMonitor::listen(const std::optional<QString>& deviceID)
{
    m_monitor->listen(deviceID);
}

void LiveMicrophoneLevelMonitor::stop()
{
    m_monitor->stop();
}

} // namespace tarnwick
