/*
 * Runs the release from a single-shot timer that workEnded starts and workBegan stops.
 */
#include "Tarnwick/Platform/System/FreedMemoryRelease.h"

#include <malloc.h>

namespace tarnwick {

FreedMemoryRelease::FreedMemoryRelease(std::chrono::milliseconds quietPeriod, std::function<void()> release)
    : m_release(std::move(release))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietPeriod);
    connect(&m_quiet, &QTimer::timeout, this, [this] { m_release(); });
}

void FreedMemoryRelease::workBegan()
{
    m_quiet.stop();
}

void FreedMemoryRelease::workEnded()
{
    // On a running timer start() begins the interval anew, so the last end of work counts.
    m_quiet.start();
}

void FreedMemoryRelease::trimMalloc()
{
    malloc_trim(0);
}

} // namespace tarnwick
