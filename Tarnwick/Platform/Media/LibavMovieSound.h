#pragma once

#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/Media/MovieSound.h"
#include "Tarnwick/Platform/Media/MovieSource.h"

namespace tarnwick {

// MovieSound over FFmpeg's decoder and resampler.
class LibavMovieSound final : public MovieSound {
public:
    static CaptureResult<std::unique_ptr<MovieSound>> open(const QString& movie);

    bool seek(double seconds) override;
    std::vector<float> read() override;

private:
    LibavMovieSound(MovieSource source, int stream, Libav::Codec codec, Libav::Resampler resampler);
    std::vector<float> convert(const AVFrame& frame);

    MovieSource m_source;
    int m_stream;
    Libav::Codec m_codec;
    Libav::Resampler m_resampler;
    Libav::Frame m_frame = Libav::makeFrame();
    Libav::Packet m_packet = Libav::makePacket();
    bool m_draining = false;
    // Output samples (per channel) still to drop before the time asked by seek().
    qint64 m_skip = 0;
    double m_seekTime = -1;  // the time asked, until the first decoded frame places it
};

} // namespace tarnwick
