#include "Tarnwick/Platform/Media/SoundCapture.h"

#include "Tarnwick/Platform/Media/HostClock.h"
#include "Tarnwick/Platform/Media/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>

#include <algorithm>

#include <sys/time.h>
#include <time.h>

namespace tarnwick {

namespace {

// Buffers of 20 ms: small enough for level reports and tight timing, large enough to be cheap.
constexpr qint64 fragmentMicroseconds = 20'000;
// How long buffers wait for the server's first account of its timing before they are stamped
// by their arrival instead.
constexpr qint64 accountWait = 250'000;

// A time of the wall clock (the server's timing accounts) on the host clock.
qint64 onHostClock(const timeval& wall)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 wallNow = qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
    return HostClock::now() - (wallNow - (qint64(wall.tv_sec) * 1'000'000 + wall.tv_usec));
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
    // The timing is asked for with every buffer read and taken as the server gives it: the
    // client library's interpolation starts from an account made before the source ran, and
    // takes seconds to settle.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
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
        if (m_timing) {
            pa_operation_cancel(m_timing);
            pa_operation_unref(m_timing);
        }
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
            break;
        const qint64 frames = qint64(bytes) / qint64(sizeof(float) * m_channels);
        // A hole (sound the server lost) is counted, so that what follows keeps its place.
        const qint64 position = m_clock.count(frames);
        if (data) {
            AudioSamples samples;
            samples.format = AudioSamples::Format::float32;
            samples.channels = m_channels;
            samples.sampleRate = sampleRate;
            samples.data = QByteArray(static_cast<const char*>(data), qsizetype(bytes));
            m_waiting.push_back({std::move(samples), position});
        }
        pa_stream_drop(m_stream);
    }
    const qint64 now = HostClock::now();
    if (!m_firstArrival)
        m_firstArrival = now;
    askForTiming();
    if (!m_clock.isAnchored() && now - *m_firstArrival > accountWait)
        m_clock.anchorByArrival(now);
    handOver();
}

void SoundCapture::askForTiming()
{
    if (m_timing)
        return;
    m_timing = pa_stream_update_timing_info(m_stream, timingUpdated, this);
}

void SoundCapture::timingUpdated(pa_stream* stream, int success, void* userdata)
{
    auto* capture = static_cast<SoundCapture*>(userdata);
    pa_operation_unref(capture->m_timing);
    capture->m_timing = nullptr;
    const pa_timing_info* info = success ? pa_stream_get_timing_info(stream) : nullptr;
    // An account from before the source delivered anything says nothing of when it began.
    if (info && !info->write_index_corrupt && info->write_index > 0) {
        // When the server wrote its account, the last sample it had queued was taken the
        // source's latency before (for the monitor of speakers: is heard the speakers'
        // latency after).
        const qint64 queued = qint64(pa_bytes_to_usec(uint64_t(info->write_index), pa_stream_get_sample_spec(stream)));
        capture->m_clock.account(onHostClock(info->timestamp) - queued - qint64(info->source_usec)
                                 + qint64(info->sink_usec));
        capture->handOver();
    }
}

void SoundCapture::handOver()
{
    if (!m_clock.isAnchored())
        return;
    const qint64 now = HostClock::now();
    while (!m_waiting.empty()) {
        Waiting waiting = std::move(m_waiting.front());
        m_waiting.pop_front();
        AudioSamples& samples = waiting.samples;
        samples.time = m_clock.stamp(waiting.position, samples.frameCount());
        samples.serverTime = m_clock.accounted(waiting.position);
        const qint64 end = samples.endTime();
        m_lateness = std::max<qint64>(m_lateness, now - end);
        m_receiver(std::move(samples));
        m_deliveredUntil = end;
    }
}

} // namespace tarnwick
