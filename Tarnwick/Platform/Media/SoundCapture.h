#pragma once

#include "Tarnwick/Platform/Media/AudioSamples.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

struct pa_stream;

namespace tarnwick {

class PulseConnection;

// A record stream of one sound source, as 32-bit float samples at 48 kHz whatever the
// device's own rate (the server converts), each buffer stamped on the host clock.
class SoundCapture {
public:
    static constexpr int sampleRate = 48000;
    // The source name that means "what the default speakers play".
    static QByteArray defaultMonitor() { return "@DEFAULT_MONITOR@"; }

    // Called on the sound server's thread with every buffer, in order.
    using Receiver = std::function<void(AudioSamples samples)>;

    struct Opened;
    // The source's sound in `channels` channels (the server mixes down or up).
    static Opened open(const QByteArray& source, int channels, Receiver receiver);

    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

private:
    SoundCapture(std::unique_ptr<PulseConnection> connection, int channels, Receiver receiver);
    static void readable(pa_stream* stream, size_t bytes, void* userdata);
    void read();
    struct Stamp {
        qint64 time;
        std::optional<qint64> server;
    };
    Stamp stamp(qint64 frames);

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    int m_channels;
    Receiver m_receiver;
    qint64 m_framesCounted = 0;
    qint64 m_origin = -1;  // host time of the stream's first sample; none yet
    std::deque<qint64> m_origins;  // as the last buffers put it
};

struct SoundCapture::Opened {
    std::unique_ptr<SoundCapture> capture;
    QString error;
};

} // namespace tarnwick
