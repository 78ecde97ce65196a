#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

struct pa_stream;

namespace tarnwick {

class PulseConnection;

// A playback stream to the default speakers: interleaved 32-bit float stereo at 48 kHz,
// kept short (about 60 ms queued) so that a pause or a seek is heard at once and the
// stream's position can serve as a player's clock.
class SoundPlayback {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    struct Opened;
    static Opened open(const QByteArray& clientName);

    ~SoundPlayback();
    SoundPlayback(const SoundPlayback&) = delete;
    SoundPlayback& operator=(const SoundPlayback&) = delete;

    // Queues the samples, waiting while the stream is full; false when the stream failed.
    bool write(const float* samples, size_t frames);
    // Seconds of what was written that are not heard yet.
    double latency() const;
    // Drops what is queued and not yet heard.
    void flush();

private:
    explicit SoundPlayback(std::unique_ptr<PulseConnection> connection);

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
};

struct SoundPlayback::Opened {
    std::unique_ptr<SoundPlayback> playback;
    QString error;
};

} // namespace tarnwick
