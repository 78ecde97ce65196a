#pragma once

#include "Tarnwick/Platform/Media/ExportPump.h"
#include "Tarnwick/Platform/Media/VideoEncoding.h"

#include <QSize>

#include <memory>

namespace tarnwick {

// Decodes the video of the kept range and encodes it anew: H.264 or HEVC, scaled down to the
// height limit, at the bit rate of the quality.
class VideoEncodePump final : public ExportPump {
public:
    // What the encoder is given, from the track's natural size and nominal frame rate.
    struct Settings {
        QSize size;
        int framesPerSecond = 24;
        qint64 bitRate = 0;
        friend bool operator==(const Settings&, const Settings&) = default;
    };
    static Settings settings(QSize natural, double nominalFrameRate, const VideoEncoding::Compressed& encoding);

    static CaptureResult<std::unique_ptr<ExportPump>> create(const QString& path, ExportWriter& writer, Range range,
                                                             const VideoEncoding::Compressed& encoding);

private:
    VideoEncodePump(MovieSource source, ExportWriter& writer, Range range, Libav::Codec decoder, Libav::Codec encoder,
                    int output);
    bool step() override;
    double time(const AVFrame& frame) const;
    bool encode(const AVFrame* picture, double time);
    bool drainEncoder();

    const int m_input;
    const int m_output;
    Libav::Codec m_decoder;
    Libav::Codec m_encoder;
    Libav::Scaler m_scaler;
    Libav::Frame m_decoded = Libav::makeFrame();
    Libav::Frame m_held;  // the latest picture before the range's start
    Libav::Frame m_scaled;
    Libav::Packet m_packet = Libav::makePacket();
    int64_t m_lastPts = -1;
    bool m_draining = false;
    bool m_started = false;
};

} // namespace tarnwick
