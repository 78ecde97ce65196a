#pragma once

#include "Tarnwick/Platform/Media/AudioSamples.h"
#include "Tarnwick/Platform/Media/SoundClock.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

struct pa_operation;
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

    // Host time just after the last sample handed to the receiver; from any thread.
    qint64 deliveredUntil() const { return m_deliveredUntil; }
    // How long after its time the source's sound has come at most: a source that renders in
    // bursts hands over the sound of the last burst's span that much later.
    qint64 lateness() const { return m_lateness; }

private:
    SoundCapture(std::unique_ptr<PulseConnection> connection, int channels, Receiver receiver);
    static void readable(pa_stream* stream, size_t bytes, void* userdata);
    static void timingUpdated(pa_stream* stream, int success, void* userdata);
    void read();
    void askForTiming();
    // Buffers wait for the first account of the server's timing (a moment), so that even the
    // first is stamped right; a server that gives none has them stamped by their arrival.
    void handOver();

    struct Waiting {
        AudioSamples samples;
        qint64 position;
    };

    std::unique_ptr<PulseConnection> m_connection;
    pa_stream* m_stream = nullptr;
    pa_operation* m_timing = nullptr;  // the account asked for, not yet given
    int m_channels;
    Receiver m_receiver;
    SoundClock m_clock{sampleRate};
    std::deque<Waiting> m_waiting;
    std::optional<qint64> m_firstArrival;
    std::atomic<qint64> m_deliveredUntil{std::numeric_limits<qint64>::min()};
    std::atomic<qint64> m_lateness{0};
};

struct SoundCapture::Opened {
    std::unique_ptr<SoundCapture> capture;
    QString error;
};

} // namespace tarnwick
