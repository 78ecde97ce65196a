#pragma once

#include "Tarnwick/Platform/Media/MovieSource.h"

#include <QImage>

#include <memory>

namespace tarnwick {

// Decodes the pictures of a movie's first video track in order, from its start or from a
// key frame before a given time. Pictures of a broken part are skipped, not fatal; a movie
// that stops decoding altogether ends early and says why.
class VideoDecoder {
public:
    // `threads` 0: as many as FFmpeg thinks fit.
    static CaptureResult<std::unique_ptr<VideoDecoder>> open(const QString& path, int threads = 0);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    const MovieSource& source() const { return m_source; }
    // To the key frame at or before `seconds`; false when the movie cannot seek.
    bool seek(double seconds);
    // The time of the last key frame at or before `seconds` as the movie's index lists it;
    // nothing when the movie has no index.
    std::optional<double> keyFrameBefore(double seconds) const;
    // The next picture, or null at the end; valid until the next call.
    const AVFrame* next();
    // The picture's time in seconds from the movie's start.
    double time(const AVFrame& picture) const;
    // Why decoding ended before the end of the movie, when it did.
    const std::optional<CaptureError>& failure() const { return m_failure; }

    // The picture as an RGBA bitmap of `size` (before the turn), then turned as the movie
    // is shown. Null when memory ran out.
    QImage picture(const AVFrame& frame, QSize size);

private:
    VideoDecoder(MovieSource source, Libav::Codec codec);
    bool feed();

    MovieSource m_source;
    Libav::Codec m_codec;
    Libav::Frame m_frame = Libav::makeFrame();
    Libav::Packet m_packet = Libav::makePacket();
    Libav::Scaler m_scaler;
    bool m_draining = false;
    bool m_ended = false;
    std::optional<CaptureError> m_failure;
};

// The largest size of the same shape as `size` within `bounds`, never larger than `size`,
// each side at least 1.
QSize fittedSize(QSize size, QSize bounds);

} // namespace tarnwick
