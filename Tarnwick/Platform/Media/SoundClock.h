#pragma once

#include <QtGlobal>

#include <deque>
#include <optional>

namespace tarnwick {

// The host times of a sound stream's samples. Each buffer is stamped by its sample count from
// one anchor, the host time of the stream's first sample, so the stamps run on without a gap
// while the source delivers. The sound server's accounts of that time steer the anchor slowly
// (the sound is stretched or squeezed by a fraction of a percent, never cut or padded); only
// accounts that agree on a larger step mean a real gap in what the source delivered, and the
// stamps follow it at once.
class SoundClock {
public:
    // Steps smaller than this are steered out; larger ones are gaps.
    static constexpr qint64 gapMicroseconds = 40'000;
    // How much the anchor may move per second of sound while steering: 0.05 %, so that the
    // sound tracks follow it by a pitch nobody hears (AudioTrack::steeringDivisor).
    static constexpr qint64 steeringPerSecond = 500;
    // How many accounts are weighed together: one alone may be off.
    static constexpr size_t accountWindow = 5;

    explicit SoundClock(int sampleRate) : m_rate(sampleRate) {}

    // The server's account of the host time of the stream's first sample (for the monitor of
    // speakers: when it is heard). The first one anchors the stamps.
    void account(qint64 origin);
    // Without any account: the frames counted so far ended at `now` at the latest.
    void anchorByArrival(qint64 now);
    bool isAnchored() const { return m_anchor.has_value(); }

    // The next `frames` frames are counted; their first frame's position in the stream.
    qint64 count(qint64 frames);
    // The host time of the frames counted at `position`, `frames` long; the anchor is steered
    // toward the accounts by what so much sound allows. Anchored only.
    qint64 stamp(qint64 position, qint64 frames);
    // Where the latest account puts that position; nothing before any account.
    std::optional<qint64> accounted(qint64 position) const;
    qint64 counted() const { return m_counted; }

private:
    qint64 duration(qint64 frames) const { return frames * 1'000'000 / m_rate; }
    std::optional<qint64> agreed() const;

    int m_rate;
    qint64 m_counted = 0;
    std::optional<qint64> m_anchor;
    std::deque<qint64> m_accounts;
};

} // namespace tarnwick
