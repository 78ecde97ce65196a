#include "Tarnwick/Platform/Media/SoundCapture.h"

#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cstdlib>

namespace tarnwick {

namespace {

// Buffers of 20 ms: small enough for level reports and tight timing, large enough to be cheap.
constexpr qint64 fragmentMicroseconds = 20'000;
// How many buffers' accounts of the stream's origin are weighed, and how far the stamps may
// be from them before they follow.
constexpr size_t originWindow = 5;
constexpr qint64 driftAllowance = 8'000;

qint64 median(std::deque<qint64> values)
{
    const auto middle = values.begin() + qsizetype(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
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
        return {nullptr, pulseFailure(context, "The sound stream could not be made")};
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
        return {nullptr, pulseFailure(context, "The sound source could not be opened")};
    pa_stream* stream = capture->m_stream;
    const bool settled = connection.waitFor([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY)
        return {nullptr, pulseFailure(context, "The sound source could not be opened")};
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
            const Stamp stamped = stamp(samples.frameCount());
            samples.time = stamped.time;
            samples.serverTime = stamped.server;
            m_receiver(std::move(samples));
        } else {
            // A hole: sound the server lost. It counts, so the next buffer keeps its place.
            m_framesCounted += qint64(bytes) / qint64(sizeof(float) * m_channels);
        }
        pa_stream_drop(m_stream);
    }
}

SoundCapture::Stamp SoundCapture::stamp(qint64 frames)
{
    // The server knows when the first sample of the buffer being read was taken: its latency
    // ago (for the monitor of speakers, a moment ahead: when it will be heard). That holds
    // also for sources that deliver seconds of sound at once, where arrival times say
    // nothing. Each report gives the time of the stream's first sample; the stamps keep one
    // such origin, so they run on without a gap, and move only when the reports agree it is
    // off (a device clock that runs apart from the host's, a sink that changed its latency).
    const qint64 now = HostClock::now();
    const qint64 before = m_framesCounted;
    m_framesCounted += frames;
    const qint64 offset = before * HostClock::second / sampleRate;
    std::optional<qint64> server;
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) == 0)
        server = negative ? now + qint64(latency) : now - qint64(latency);
    // No timing yet: the buffer's last sample was taken at the latest now.
    const qint64 first = server.value_or(now - frames * HostClock::second / sampleRate);
    m_origins.push_back(first - offset);
    if (m_origins.size() > originWindow)
        m_origins.pop_front();
    const qint64 origin = median(m_origins);
    if (m_origin < 0 || std::abs(origin - m_origin) > driftAllowance)
        m_origin = origin;
    return {m_origin + offset, server};
}

} // namespace tarnwick
