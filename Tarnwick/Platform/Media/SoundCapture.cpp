#include "Tarnwick/Platform/Media/SoundCapture.h"

#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>

#include <algorithm>

namespace tarnwick {

namespace {

// Buffers of 20 ms: small enough for level reports and tight timing, large enough to be cheap.
constexpr qint64 fragmentMicroseconds = 20'000;
// How far back the arrival times are looked at, and how far the device's clock may fall
// behind the host clock before the stamps follow it.
constexpr qint64 boundWindow = 1'500'000;
constexpr qint64 driftAllowance = 20'000;

QString failure(pa_context* context, const char* what)
{
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

} // namespace

SoundCapture::Opened SoundCapture::open(const QByteArray& source, int channels, Receiver receiver)
{
    auto opened = PulseConnection::open("Brackwen recording");
    if (!opened.connection)
        return {nullptr, opened.error};
    std::unique_ptr<SoundCapture> capture(new SoundCapture(std::move(opened.connection), channels, std::move(receiver)));
    const PulseConnection& connection = *capture->m_connection;
    PulseConnection::Lock lock(connection);
    pa_context* context = connection.context();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), uint8_t(channels)};
    pa_channel_map map;
    pa_channel_map_init_auto(&map, uint8_t(channels), PA_CHANNEL_MAP_DEFAULT);
    capture->m_stream = pa_stream_new(context, "Screen recording", &spec, &map);
    if (!capture->m_stream)
        return {nullptr, failure(context, "The sound stream could not be made")};
    pa_stream_set_read_callback(capture->m_stream, readable, capture.get());
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(fragmentMicroseconds, &spec));
    attributes.tlength = attributes.prebuf = attributes.minreq = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(capture->m_stream, source.isEmpty() ? nullptr : source.constData(), &attributes,
                                 flags)
        < 0)
        return {nullptr, failure(context, "The sound source could not be opened")};
    pa_stream* stream = capture->m_stream;
    const bool settled = connection.waitFor([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY)
        return {nullptr, failure(context, "The sound source could not be opened")};
    return {std::move(capture), {}};
}

SoundCapture::SoundCapture(std::unique_ptr<PulseConnection> connection, int channels, Receiver receiver)
    : m_connection(std::move(connection)), m_channels(channels), m_receiver(std::move(receiver))
{
}

SoundCapture::~SoundCapture()
{
    if (m_stream) {
        PulseConnection::Lock lock(*m_connection);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    // The connection stops its thread after this: no callback runs any more.
}

void SoundCapture::readable(pa_stream*, size_t, void* userdata)
{
    static_cast<SoundCapture*>(userdata)->read();
}

void SoundCapture::read()
{
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(m_stream) > 0) {
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (data) {
            AudioSamples samples;
            samples.format = AudioSamples::Format::float32;
            samples.channels = m_channels;
            samples.sampleRate = sampleRate;
            samples.data = QByteArray(static_cast<const char*>(data), qsizetype(bytes));
            samples.time = stamp(samples.frameCount());
            m_receiver(std::move(samples));
        } else {
            // A hole: sound the server lost. It counts, so the next buffer keeps its place.
            m_framesCounted += qint64(bytes) / qint64(sizeof(float) * m_channels);
        }
        pa_stream_drop(m_stream);
    }
}

qint64 SoundCapture::stamp(qint64 frames)
{
    // Each buffer arrives after its last sample was taken, so arrival time minus the sound
    // counted so far bounds the time of the stream's first sample from above. The smallest
    // bound of the last few seconds is the best estimate: it leaves out the delays of
    // scheduling and of servers that deliver in large blocks. (The server's latency figure
    // swings by hundreds of milliseconds while a stream starts, so it is not used.)
    const qint64 now = HostClock::now();
    const qint64 before = m_framesCounted;
    m_framesCounted += frames;
    const qint64 bound = now - m_framesCounted * HostClock::second / sampleRate;
    m_bounds.push_back({now, bound});
    while (m_bounds.size() > 1 && now - m_bounds.front().arrival > boundWindow)
        m_bounds.pop_front();
    qint64 best = bound;
    for (const Bound& b : m_bounds)
        best = std::min(best, b.bound);
    // Earlier is always better; later only when the device's clock fell behind noticeably.
    if (m_origin < 0 || best < m_origin || best - m_origin > driftAllowance)
        m_origin = best;
    return m_origin + before * HostClock::second / sampleRate;
}

} // namespace tarnwick
