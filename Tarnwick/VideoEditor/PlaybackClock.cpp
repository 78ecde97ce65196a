/*
 * Keeps time as an anchor: a movie time and the host time at which it held, always changed
 * together under the mutex. Starting and sound reports set a new anchor, and now() adds the host
 * time passed since.
 */
#include "Tarnwick/VideoEditor/PlaybackClock.h"

namespace tarnwick {

PlaybackClock::PlaybackClock(HostTime host) : m_host(std::move(host)) { }

void PlaybackClock::stopAt(double seconds)
{
    const std::lock_guard lock(m_mutex);
    m_running = false;
    m_anchor = seconds;
}

void PlaybackClock::runFrom(double seconds)
{
    const std::lock_guard lock(m_mutex);
    m_running = true;
    m_anchor = seconds;
    m_anchorHost = m_host();
}

void PlaybackClock::heard(double seconds)
{
    const std::lock_guard lock(m_mutex);
    if (!m_running)
        return;
    m_anchor = seconds;
    m_anchorHost = m_host();
}

double PlaybackClock::now() const
{
    const std::lock_guard lock(m_mutex);
    if (!m_running)
        return m_anchor;
    // Microseconds to seconds: an anchor of 5 and 250000 passed give 5.25.
    return m_anchor + double(m_host() - m_anchorHost) / 1e6;
}

bool PlaybackClock::isRunning() const
{
    const std::lock_guard lock(m_mutex);
    return m_running;
}

} // namespace tarnwick
