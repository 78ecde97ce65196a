#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pa_stream;

namespace tarnwick {

class PulseConnection;

// A playback stream to the default speakers: interleaved 32-bit float stereo at 48 kHz. A
// pause or a seek drops what is queued and muting silences it, so both are heard at once;
// the queue (about 250 ms) is long enough that a busy machine does not starve it, and the
// stream's position, less its latency, serves as a player's clock.
class SoundPlayback {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    struct Opened;
    static Opened open(const QByteArray& clientName);

    ~SoundPlayback();
    SoundPlayback(const SoundPlayback&) = delete;
    SoundPlayback& operator=(const SoundPlayback&) = delete;

    enum class State {
        playing,
        // No room for a while: a suspended or sleeping sink. The stream stays usable.
        stalled,
        failed,
    };

    // How loud the next piece is played (1 as it is, 0 silent); asked as each piece goes to
    // the sound server, so that a change while a long write waits for room is heard at once.
    // Falling to 0 also silences what is queued and not yet heard, in place: the stream's
    // position, and so a clock read from it, runs on unbroken.
    using Gain = std::function<float()>;

    // Queues the samples, waiting while the stream is full: playing once all are queued;
    // stalled, with the rest left out, when there was no room for a second.
    State write(const float* samples, size_t frames, const Gain& gain = {});
    // Waits up to `timeout` for room in the stream: playing when there is some.
    State waitForRoom(std::chrono::milliseconds timeout) const;
    // Seconds of what was written that are not heard yet.
    double latency() const;
    // Drops what is queued and not yet heard.
    void flush();

private:
    explicit SoundPlayback(std::unique_ptr<PulseConnection> connection);
    // Under the lock (the main loop's wait releases it only once); also playing as soon as
    // `orUntil` holds.
    State roomWithin(std::chrono::milliseconds timeout, const std::function<bool()>& orUntil = {}) const;
    // Under the lock: writes silence over all that is queued and not heard yet.
    void silenceQueued();

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    std::vector<float> m_scaled;  // a piece at another gain than 1
    bool m_audibleQueued = false;  // the last piece written can be heard
    std::optional<int64_t> m_resumeAt;  // where the next piece goes, after silencing
};

struct SoundPlayback::Opened {
    std::unique_ptr<SoundPlayback> playback;
    QString error;
};

} // namespace tarnwick
