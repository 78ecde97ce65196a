#include "Tarnwick/Platform/Media/LibavMovieSound.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnwick {

namespace {

// A track with nothing decoded while another is this far ahead has a gap there: it is taken
// as silence rather than holding the other's sound in memory until its next sample comes.
constexpr qint64 lagLimit = 2 * MovieSound::sampleRate;

} // namespace

LibavMovieSound::LibavMovieSound(MovieSource source, std::vector<Track> tracks)
    : m_source(std::move(source)), m_tracks(std::move(tracks))
{
    for (Track& track : m_tracks)
        track.placed = false;
}

CaptureResult<LibavMovieSound::Track> LibavMovieSound::openTrack(const MovieSource& source, int index)
{
    const AVStream* stream = source.context()->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return CaptureError::encodingFailed();
    Track track;
    track.stream = index;
    track.codec.reset(avcodec_alloc_context3(decoder));
    if (!track.codec)
        return CaptureError::encodingFailed();
    if (const int code = avcodec_parameters_to_context(track.codec.get(), stream->codecpar); code < 0)
        return mediaError("Reading the sound", code);
    track.codec->pkt_timebase = stream->time_base;
    if (const int code = avcodec_open2(track.codec.get(), decoder, nullptr); code < 0)
        return mediaError("Opening the sound decoder", code);
    AVChannelLayout& layout = track.codec->ch_layout;
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = std::max(1, layout.nb_channels);
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, channels);
    }
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, channels);
    SwrContext* resampling = nullptr;
    const int made = swr_alloc_set_opts2(&resampling, &stereo, AV_SAMPLE_FMT_FLT, sampleRate, &layout,
                                         track.codec->sample_fmt, track.codec->sample_rate, 0, nullptr);
    track.resampler.reset(resampling);
    if (made < 0 || swr_init(track.resampler.get()) < 0)
        return CaptureError::encodingFailed();
    return track;
}

CaptureResult<std::unique_ptr<MovieSound>> LibavMovieSound::open(const QString& movie)
{
    CaptureResult<MovieSource> source = MovieSource::open(movie);
    if (!source)
        return source.error();
    const std::vector<int> streams = source->audioStreams();
    if (streams.empty())
        return CaptureError::captureFailed(QStringLiteral("The movie has no sound"));
    std::vector<Track> tracks;
    AVFormatContext* context = source->context();
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = AVDISCARD_ALL;
    for (const int stream : streams) {
        CaptureResult<Track> track = openTrack(source.value(), stream);
        if (!track)
            return track.error();
        context->streams[stream]->discard = AVDISCARD_DEFAULT;
        tracks.push_back(std::move(track).value());
    }
    return std::unique_ptr<MovieSound>(new LibavMovieSound(std::move(source).value(), std::move(tracks)));
}

bool LibavMovieSound::seek(double seconds)
{
    // Seeking by the first track moves the file to its sample; the others are placed by the
    // times of their first frames after it.
    const Track& first = m_tracks.front();
    const AVStream* stream = m_source.context()->streams[first.stream];
    const double target = std::max(0.0, seconds);
    const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const int64_t position = origin + int64_t(std::floor(target / av_q2d(stream->time_base)));
    if (av_seek_frame(m_source.context(), first.stream, position, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    for (Track& track : m_tracks) {
        avcodec_flush_buffers(track.codec.get());
        swr_init(track.resampler.get());
        track.waiting.clear();
        track.skip = 0;
        track.placed = false;
        track.ended = false;
    }
    m_draining = false;
    m_seekTime = target;
    return true;
}

LibavMovieSound::Track* LibavMovieSound::trackOf(int stream)
{
    const auto found = std::find_if(m_tracks.begin(), m_tracks.end(),
                                    [stream](const Track& track) { return track.stream == stream; });
    return found == m_tracks.end() ? nullptr : &*found;
}

std::vector<float> LibavMovieSound::convert(Track& track, const AVFrame& frame)
{
    const int room = swr_get_out_samples(track.resampler.get(), frame.nb_samples);
    if (room <= 0)
        return {};
    std::vector<float> samples(size_t(room) * channels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
    const int made = swr_convert(track.resampler.get(), out, room, const_cast<const uint8_t**>(frame.extended_data),
                                 frame.nb_samples);
    samples.resize(size_t(std::max(made, 0)) * channels);
    return samples;
}

void LibavMovieSound::take(Track& track, std::vector<float> samples)
{
    const qint64 frames = qint64(samples.size() / channels);
    if (track.skip >= frames) {
        track.skip -= frames;
        return;
    }
    track.waiting.insert(track.waiting.end(), samples.begin() + track.skip * channels, samples.end());
    track.skip = 0;
}

// Everything the track's decoder has ready, placed and converted.
void LibavMovieSound::receive(Track& track)
{
    for (;;) {
        const int received = avcodec_receive_frame(track.codec.get(), m_frame.get());
        if (received != 0) {
            if (received != AVERROR(EAGAIN))
                track.ended = true;
            return;
        }
        if (!track.placed) {
            // The decoder starts at a packet near the time asked: the samples before it are
            // dropped and a track that starts later waits in silence, so that the sound
            // starts exactly there.
            const AVStream* stream = m_source.context()->streams[track.stream];
            int64_t pts = m_frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                pts = m_frame->pts;
            const int64_t origin = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            const double time = pts == AV_NOPTS_VALUE ? m_seekTime : double(pts - origin) * av_q2d(stream->time_base);
            // Silence already given for the track while it lagged counts as its start.
            const qint64 offset = std::llround((time - m_seekTime) * sampleRate) - std::exchange(track.skip, 0);
            if (offset > 0)
                track.waiting.insert(track.waiting.end(), size_t(offset) * channels, 0.0f);
            else
                track.skip = -offset;
            track.placed = true;
        }
        std::vector<float> samples = convert(track, *m_frame);
        av_frame_unref(m_frame.get());
        take(track, std::move(samples));
    }
}

// Each track still going has sound waiting, or one is so far ahead that the others are
// taken as silent.
bool LibavMovieSound::mixable() const
{
    bool any = false;
    bool lagging = false;
    qint64 ahead = 0;
    for (const Track& track : m_tracks) {
        any = any || !track.waiting.empty();
        lagging = lagging || (!track.ended && track.waiting.empty());
        ahead = std::max(ahead, qint64(track.waiting.size() / channels));
    }
    return any && (!lagging || ahead >= lagLimit);
}

std::vector<float> LibavMovieSound::mix()
{
    // As much as every track still going has; the end of a track that ended is mixed with
    // the others as far as they go.
    qint64 frames = -1;
    qint64 longest = 0;
    for (const Track& track : m_tracks) {
        const qint64 waiting = qint64(track.waiting.size() / channels);
        longest = std::max(longest, waiting);
        if (!track.ended && waiting > 0)
            frames = frames < 0 ? waiting : std::min(frames, waiting);
    }
    if (frames < 0)
        frames = longest;
    std::vector<float> mixed(size_t(frames) * channels, 0.0f);
    for (Track& track : m_tracks) {
        const size_t count = std::min(mixed.size(), track.waiting.size());
        for (size_t i = 0; i < count; ++i)
            mixed[i] += track.waiting[i];
        track.waiting.erase(track.waiting.begin(), track.waiting.begin() + qsizetype(count));
        // A lagging track gave silence for these: as many of its samples are owed.
        if (!track.ended && count < mixed.size())
            track.skip += qint64((mixed.size() - count) / channels);
    }
    for (float& sample : mixed)
        sample = std::clamp(sample, -1.0f, 1.0f);
    return mixed;
}

std::vector<float> LibavMovieSound::read()
{
    for (;;) {
        for (Track& track : m_tracks)
            receive(track);
        if (mixable())
            return mix();
        const bool over = std::all_of(m_tracks.begin(), m_tracks.end(), [](const Track& t) { return t.ended; });
        if (over)
            return {};
        if (m_draining)
            continue;
        const int code = av_read_frame(m_source.context(), m_packet.get());
        if (code < 0) {
            for (Track& track : m_tracks)
                avcodec_send_packet(track.codec.get(), nullptr);
            m_draining = true;
            continue;
        }
        Track* track = trackOf(m_packet->stream_index);
        if (track && !(m_packet->flags & AV_PKT_FLAG_CORRUPT))
            avcodec_send_packet(track->codec.get(), m_packet.get());
        av_packet_unref(m_packet.get());
    }
}

} // namespace tarnwick
