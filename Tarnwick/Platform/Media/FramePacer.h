#pragma once

#include <QtGlobal>

namespace tarnwick {

// The ticks of a steady frame rate on the host clock. A tick that comes while a frame is
// still being taken is taken as soon as that one is done, late but within its period; a
// tick whose successor is due as well is lost, and counted. The ticks stay on their grid,
// so a late frame does not push the ones after it.
class FramePacer {
public:
    FramePacer(qint64 start, qint64 period);

    // When the next frame is to be taken.
    qint64 due() const { return m_due; }
    // The frame of due() was taken, and it is now `now`: moves on to the next tick to take
    // and answers how many ticks were lost on the way.
    int advance(qint64 now);

private:
    qint64 m_due;
    qint64 m_period;
};

} // namespace tarnwick
