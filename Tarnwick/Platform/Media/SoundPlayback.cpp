#include "Tarnwick/Platform/Media/SoundPlayback.h"

#include "Tarnwick/Platform/Media/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>

#include <algorithm>
#include <chrono>

namespace tarnwick {

namespace {

constexpr pa_usec_t queuedMicroseconds = 60'000;

} // namespace

SoundPlayback::SoundPlayback(std::unique_ptr<PulseConnection> connection) : m_connection(std::move(connection)) { }

SoundPlayback::Opened SoundPlayback::open(const QByteArray& clientName)
{
    auto opened = PulseConnection::open(clientName);
    if (!opened.connection)
        return {nullptr, opened.error};
    std::unique_ptr<SoundPlayback> playback(new SoundPlayback(std::move(opened.connection)));
    const PulseConnection& connection = *playback->m_connection;
    PulseConnection::Lock lock(connection);
    pa_context* context = connection.context();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), uint8_t(channels)};
    playback->m_stream = pa_stream_new(context, "Movie", &spec, nullptr);
    if (!playback->m_stream)
        return {nullptr, pulseFailure(context, "The sound stream could not be made")};
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(pa_usec_to_bytes(queuedMicroseconds, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(playback->m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        return {nullptr, pulseFailure(context, "The speakers could not be opened")};
    pa_stream* stream = playback->m_stream;
    const bool settled = connection.waitFor([stream] {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled || pa_stream_get_state(stream) != PA_STREAM_READY)
        return {nullptr, pulseFailure(context, "The speakers could not be opened")};
    return {std::move(playback), {}};
}

SoundPlayback::~SoundPlayback()
{
    if (m_stream) {
        PulseConnection::Lock lock(*m_connection);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
}

SoundPlayback::State SoundPlayback::write(const float* samples, size_t frames, const Gain& gain)
{
    const PulseConnection::Lock lock(*m_connection);
    size_t bytes = frames * channels * sizeof(float);
    const auto* data = reinterpret_cast<const uint8_t*>(samples);
    while (bytes > 0) {
        const State room = roomWithin(std::chrono::milliseconds(1000));
        if (room != State::playing)
            return room;
        // Whole frames only.
        const size_t frame = channels * sizeof(float);
        const size_t chunk = std::min(bytes, pa_stream_writable_size(m_stream)) / frame * frame;
        if (chunk == 0)
            continue;
        const void* piece = data;
        if (const float level = gain ? gain() : 1.0f; level != 1.0f) {
            const auto* from = reinterpret_cast<const float*>(data);
            m_scaled.resize(chunk / sizeof(float));
            std::transform(from, from + m_scaled.size(), m_scaled.begin(), [level](float s) { return s * level; });
            piece = m_scaled.data();
        }
        if (pa_stream_write(m_stream, piece, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return State::failed;
        data += chunk;
        bytes -= chunk;
    }
    return State::playing;
}

SoundPlayback::State SoundPlayback::waitForRoom(std::chrono::milliseconds timeout) const
{
    const PulseConnection::Lock lock(*m_connection);
    return roomWithin(timeout);
}

SoundPlayback::State SoundPlayback::roomWithin(std::chrono::milliseconds timeout) const
{
    pa_stream* stream = m_stream;
    const bool room = m_connection->waitFor(
        [stream] { return pa_stream_get_state(stream) != PA_STREAM_READY || pa_stream_writable_size(stream) > 0; },
        timeout);
    if (pa_stream_get_state(stream) != PA_STREAM_READY)
        return State::failed;
    return room ? State::playing : State::stalled;
}

double SoundPlayback::latency() const
{
    const PulseConnection::Lock lock(*m_connection);
    pa_usec_t latency = 0;
    int negative = 0;
    if (pa_stream_get_latency(m_stream, &latency, &negative) < 0 || negative)
        return 0;
    return double(latency) / 1e6;
}

void SoundPlayback::flush()
{
    const PulseConnection::Lock lock(*m_connection);
    m_connection->wait(pa_stream_flush(m_stream, nullptr, nullptr), std::chrono::milliseconds(500));
}

} // namespace tarnwick
