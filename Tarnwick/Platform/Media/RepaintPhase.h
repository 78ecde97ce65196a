#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

namespace tarnwick {

// Where within a frame period the screen repaints, from the times of its latest repaints. A
// recording whose ticks fall where the repaints do catches now the old picture, now the next
// one, as either is a little late; ticks half a period away from them catch each picture once.
class RepaintPhase {
public:
    // `period` and every time in microseconds; `period` may be fractional (60 fps).
    explicit RepaintPhase(double period);

    // A repaint at host time `time`; those more than a second older than the latest are forgotten.
    void add(qint64 time);
    // The first moment at or after `now` half a period away from the repaints; nothing when
    // they keep no steady phase (fewer than twelve in their last second, or scattered).
    std::optional<qint64> tickAfter(qint64 now) const;

private:
    double m_period;
    std::deque<qint64> m_times;
};

} // namespace tarnwick
