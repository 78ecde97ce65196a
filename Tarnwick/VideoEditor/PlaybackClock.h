#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>

namespace tarnwick {

// Where a player is in its movie, in seconds. While sound plays, the sound is the clock: each
// report of the sample being heard now sets it, and the host's clock carries it on between
// reports. Without sound the host's clock alone runs it. Thread-safe.
class PlaybackClock {
public:
    // Microseconds of a steady host clock.
    using HostTime = std::function<qint64()>;

    explicit PlaybackClock(HostTime host);

    // Stopped at `seconds`.
    void stopAt(double seconds);
    // Running from `seconds` on.
    void runFrom(double seconds);
    // The sound says that the sample at `seconds` is heard now; ignored while stopped.
    void heard(double seconds);

    double now() const;
    bool isRunning() const;

private:
    HostTime m_host;
    mutable std::mutex m_mutex;
    bool m_running = false;
    double m_anchor = 0;  // seconds at m_anchorHost
    qint64 m_anchorHost = 0;
};

} // namespace tarnwick
