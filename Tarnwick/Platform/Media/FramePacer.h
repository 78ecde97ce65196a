#pragma once

#include <QtGlobal>

namespace tarnwick {

// The ticks of a steady frame rate on the host clock, on an exact grid (a rate that does not
// divide the second leaves no drift). A tick that comes while a frame is still being taken is
// taken as soon as that one is done, late but within its period; a tick whose successor is due
// as well is lost, and counted. The ticks stay on their grid, so a late frame does not push the
// ones after it.
class FramePacer {
public:
    // `second`: how many units of the clock make a second.
    FramePacer(qint64 start, int framesPerSecond, qint64 second);

    // When the next frame is to be taken; the frame taken for it is stamped with this time.
    qint64 due() const { return m_start + m_tick * m_second / m_framesPerSecond; }
    // The frame of due() was taken, and it is now `now`: moves on to the next tick to take
    // and answers how many ticks were lost on the way.
    int advance(qint64 now);
    // It is `now`, and the frame of due() is about to be taken: when later ticks are due as
    // well, moves on to the last of them, so a frame is never stamped more than a period
    // before it was taken, and answers how many ticks were lost on the way.
    int catchUp(qint64 now);

private:
    // The last tick due by `now`, and the move to it when it is ahead.
    qint64 reachedBy(qint64 now) const;
    int skipTo(qint64 tick);

    qint64 m_start;
    qint64 m_second;
    qint64 m_framesPerSecond;
    qint64 m_tick = 0;
};

} // namespace tarnwick
