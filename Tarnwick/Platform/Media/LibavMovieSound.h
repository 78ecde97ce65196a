#pragma once

#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/Media/MovieSound.h"
#include "Tarnwick/Platform/Media/MovieSource.h"

#include <deque>
#include <vector>

namespace tarnwick {

// MovieSound over FFmpeg's decoders and resamplers: every sound track decoded on its own,
// the tracks added together sample by sample.
class LibavMovieSound final : public MovieSound {
public:
    static CaptureResult<std::unique_ptr<MovieSound>> open(const QString& movie);

    bool seek(double seconds) override;
    std::vector<float> read() override;

private:
    struct Track {
        int stream = -1;
        Libav::Codec codec;
        Libav::Resampler resampler;
        // Decoded and converted, not yet mixed.
        std::deque<float> waiting;
        // Output samples (per channel) still to drop: before the time asked by seek(), or
        // as many as were filled with silence while the track lagged.
        qint64 skip = 0;
        bool placed = true;  // false until the first frame after a seek sets where it starts
        bool ended = false;
    };

    LibavMovieSound(MovieSource source, std::vector<Track> tracks);
    static CaptureResult<Track> openTrack(const MovieSource& source, int stream);
    void receive(Track& track);
    void take(Track& track, std::vector<float> samples);
    std::vector<float> convert(Track& track, const AVFrame& frame);
    Track* trackOf(int stream);
    bool mixable() const;
    std::vector<float> mix();

    MovieSource m_source;
    std::vector<Track> m_tracks;
    Libav::Frame m_frame = Libav::makeFrame();
    Libav::Packet m_packet = Libav::makePacket();
    bool m_draining = false;
    double m_seekTime = 0;  // where the last seek asked to start
};

} // namespace tarnwick
