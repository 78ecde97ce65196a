/*
 * Plays float samples through a PulseAudio stream, with the calls on the stream made under the
 * connection's lock. open() connects the stream and waits until it is ready; write() then waits
 * for room, applies the gain and queues piece by piece. When the gain falls to 0 while audible
 * sound is queued, silenceQueued() overwrites that sound and leaves in m_resumeAt the place where
 * the next piece belongs. flush() drops the queue and clears both marks.
 */
#include "Tarnwick/Platform/Media/SoundPlayback.h"

#include "Tarnwick/Platform/Media/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace tarnwick {

namespace {

constexpr pa_usec_t queuedMicroseconds = 250'000;

} // namespace

SoundPlayback::SoundPlayback(std::unique_ptr<PulseConnection> connection) : m_connection(std::move(connection)) { }

SoundPlayback::Opened SoundPlayback::open(const QByteArray& clientName)
{
    auto opened = PulseConnection::open(clientName);
    if (!opened.connection)
        return {nullptr, opened.error};
    // Declared before the lock, so that on an early return the lock is let go first and the
    // destructor then takes it for itself.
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
    // 250 ms of 48 kHz stereo float is 12000 frames of 8 bytes: 96000 bytes. The fields set to
    // uint32_t(-1) are left to the server's defaults.
    attributes.tlength = uint32_t(pa_usec_to_bytes(queuedMicroseconds, &spec));
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_INTERPOLATE_TIMING);
    if (pa_stream_connect_playback(playback->m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        return {nullptr, pulseFailure(context, "The speakers could not be opened")};
    pa_stream* stream = playback->m_stream;
    // The wait ends on a failed or terminated stream too, so the state has to be looked at again
    // afterwards.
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
    // Null when open() failed before the stream was made. The connection is a member and outlives
    // this body, so it is still there to be locked.
    if (m_stream) {
        PulseConnection::Lock lock(*m_connection);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
}

SoundPlayback::State SoundPlayback::write(const float* samples, size_t frames, const Gain& gain)
{
    const PulseConnection::Lock lock(*m_connection);
    const auto level = [&gain] { return gain ? gain() : 1.0f; };
    // Looked for while waiting for room too, so what is queued goes silent at once.
    const auto fellSilent = [&] { return m_audibleQueued && level() == 0.0f; };
    size_t bytes = frames * channels * sizeof(float);
    const auto* data = reinterpret_cast<const uint8_t*>(samples);
    while (bytes > 0) {
        const State room = roomWithin(std::chrono::milliseconds(1000), fellSilent);
        if (room != State::playing)
            return room;
        // The wait may have ended for this and not for room. Clearing the mark keeps the next wait
        // from ending at once for the same reason; if there is still no room, the chunk is 0 and
        // the loop waits again.
        if (fellSilent()) {
            silenceQueued();
            m_audibleQueued = false;
        }
        // Whole frames only.
        const size_t frame = channels * sizeof(float);
        // 1003 writable bytes give 1003 / 8 * 8 = 1000, or 125 frames.
        const size_t chunk = std::min(bytes, pa_stream_writable_size(m_stream)) / frame * frame;
        if (chunk == 0)
            continue;
        const void* piece = data;
        // Read once for the piece, so the mark and the scaling agree even if the gain changes
        // meanwhile.
        const float gained = level();
        m_audibleQueued = gained != 0.0f;
        if (gained != 1.0f) {
            const auto* from = reinterpret_cast<const float*>(data);
            m_scaled.resize(chunk / sizeof(float));
            std::transform(from, from + m_scaled.size(), m_scaled.begin(), [gained](float s) { return s * gained; });
            piece = m_scaled.data();
        }
        // After silencing, the sound goes on where it was written up to, over the silence.
        const int64_t at = m_resumeAt.value_or(0);
        const pa_seek_mode_t mode = m_resumeAt ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE;
        m_resumeAt.reset();
        // Without a free callback the library copies the data, so m_scaled may be reused for the
        // next piece.
        if (pa_stream_write(m_stream, piece, chunk, nullptr, at, mode) < 0)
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

SoundPlayback::State SoundPlayback::roomWithin(std::chrono::milliseconds timeout,
                                               const std::function<bool()>& orUntil) const
{
    pa_stream* stream = m_stream;
    const bool room = m_connection->waitFor(
        [stream, &orUntil] {
            return pa_stream_get_state(stream) != PA_STREAM_READY || pa_stream_writable_size(stream) > 0
                   || (orUntil && orUntil());
        },
        timeout);
    // Checked before the wait's result, because a stream that is no longer ready ends the wait as
    // well.
    if (pa_stream_get_state(stream) != PA_STREAM_READY)
        return State::failed;
    return room ? State::playing : State::stalled;
}

double SoundPlayback::latency() const
{
    const PulseConnection::Lock lock(*m_connection);
    pa_usec_t latency = 0;
    int negative = 0;
    // No timing yet, or a negative latency, counts as nothing left to hear.
    if (pa_stream_get_latency(m_stream, &latency, &negative) < 0 || negative)
        return 0;
    return double(latency) / 1e6;
}

void SoundPlayback::flush()
{
    const PulseConnection::Lock lock(*m_connection);
    m_connection->wait(pa_stream_flush(m_stream, nullptr, nullptr), std::chrono::milliseconds(500));
    m_audibleQueued = false;
    // A remembered place from before the flush no longer applies; the next piece follows the
    // stream's own write index.
    m_resumeAt.reset();
}

void SoundPlayback::silenceQueued()
{
    // A flush would pull the write index back to where the server reads, and the stream's
    // position with it. Silence written from where the server reads, over all that is not
    // heard yet, keeps the position; the next piece is written where the last one ended.
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    if (!timing || timing->write_index_corrupt) {
        m_connection->wait(pa_stream_update_timing_info(m_stream, nullptr, nullptr), std::chrono::milliseconds(500));
        timing = pa_stream_get_timing_info(m_stream);
    }
    pa_usec_t unheard = 0;
    int negative = 0;
    if (timing && !timing->write_index_corrupt && pa_stream_get_latency(m_stream, &unheard, &negative) == 0) {
        // Copied before the silence is written, because that write moves the index.
        const int64_t written = timing->write_index;
        const size_t frame = channels * sizeof(float);
        // 100 ms unheard is 4800 frames, so 38400 bytes or 9600 zero floats.
        const size_t span = negative ? 0 : pa_usec_to_bytes(unheard, pa_stream_get_sample_spec(m_stream)) / frame * frame;
        if (span == 0)
            return;
        m_scaled.assign(span / sizeof(float), 0.0f);
        if (pa_stream_write(m_stream, m_scaled.data(), span, nullptr, 0, PA_SEEK_RELATIVE_ON_READ) == 0) {
            m_resumeAt = written;
            return;
        }
    }
    // Not knowing where the stream is, better a clock that skips ahead than sound that goes on.
    m_connection->wait(pa_stream_flush(m_stream, nullptr, nullptr), std::chrono::milliseconds(500));
}

} // namespace tarnwick
