#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <vector>

struct pa_simple;

// A null sink of the test's own, made the default sink of this process's new sound-server
// connections (PULSE_SINK) while it lives. What the test plays is heard there alone: not
// mixed with the steady sine that the test desktop plays into its speakers, nor with the
// sounds of tests that run beside it.
class PrivateSink {
public:
    PrivateSink();
    ~PrivateSink();
    PrivateSink(const PrivateSink&) = delete;
    PrivateSink& operator=(const PrivateSink&) = delete;

    // Empty when the sink could not be made.
    QByteArray name() const { return m_name; }

    // Plays a moment of silence into the sink and returns once it has been played; false when
    // it cannot. An idle null sink renders seconds ahead, and a stream that starts then waits
    // that long before it is played; a sink that was woken and is monitored plays at once.
    bool wake() const;
    // Suspends the sink (it takes nothing from its streams) or lets it play again; false when
    // it cannot.
    bool suspend(bool suspended) const;

private:
    QByteArray m_name;
    QByteArray m_module;
    QByteArray m_savedSink;
    bool m_hadSink = false;
};

// Records a source (such as a sink's monitor) as mono float samples at 44.1 kHz. Recording
// starts when it is made; record() hands out what came since, in order.
class SinkMonitor {
public:
    static constexpr int rate = 44100;

    explicit SinkMonitor(const QByteArray& source);
    ~SinkMonitor();
    SinkMonitor(const SinkMonitor&) = delete;
    SinkMonitor& operator=(const SinkMonitor&) = delete;

    bool isOpen() const { return m_stream != nullptr; }
    QString error() const { return m_error; }

    std::vector<float> record(std::chrono::milliseconds length);
    // Samples the source has made by now that record() has not handed out yet: where in the
    // recording this moment is. -1 when it cannot tell.
    long long unread() const;

    // The loudest root-mean-square level over windows of 100 ms (full scale is 1).
    static double loudness(const std::vector<float>& samples);

private:
    pa_simple* m_stream = nullptr;
    QString m_error;
};
