#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace tarnwick {

// The pauses of a recording on the host clock, and where a sample taken at a host time
// lands in the movie once the paused spans are cut out. Each sample is judged by its own
// time, not by when it is looked at: a frame taken just before the pause but handled after
// it is kept, and one taken during the pause but handled after the resume is dropped.
class PauseTimeline {
public:
    // From `at` on, samples are dropped. Nothing while already paused.
    void pause(qint64 at);
    // Samples from `at` on count again, moved back by the pause. Nothing while not paused;
    // a resume before its pause's start counts as a zero-length pause.
    void resume(qint64 at);

    bool isPaused() const { return m_pausedAt.has_value(); }
    std::optional<qint64> pausedAt() const { return m_pausedAt; }
    // The total length of the finished pauses.
    qint64 offset() const;

    // The sample's time with every finished pause before it cut out; nothing when it falls
    // inside a pause (finished or running).
    std::optional<qint64> shifted(qint64 time) const;
    // The first time from `time` on that is not inside a pause; nothing when the running
    // pause covers it.
    std::optional<qint64> liveFrom(qint64 time) const;
    // Where the first pause after `time` begins; the largest time when none does.
    qint64 liveUntil(qint64 time) const;

private:
    struct Span {
        qint64 from;
        qint64 to;
    };
    std::vector<Span> m_pauses;  // in order, not overlapping
    std::optional<qint64> m_pausedAt;
};

} // namespace tarnwick
