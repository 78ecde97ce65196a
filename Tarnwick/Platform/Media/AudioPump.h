#pragma once

#include "Tarnwick/Platform/Media/ExportPump.h"
#include "Tarnwick/Platform/Media/MediaFormats.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tarnwick {

// Decodes one sound track of the kept range, applies the gain and encodes it as AAC.
class AudioPump final : public ExportPump {
public:
    static CaptureResult<std::unique_ptr<ExportPump>> create(const QString& path, int stream, ExportWriter& writer,
                                                             Range range, float gain);
    // Every sample times the gain, held to -1 to 1; a gain of exactly 1 changes nothing.
    static void amplify(float* samples, size_t count, float gain);

private:
    AudioPump(MovieSource source, ExportWriter& writer, Range range, int input, float gain, Libav::Codec decoder,
              Libav::Codec encoder, Libav::Resampler resampler, Libav::Fifo fifo, int output);
    bool step() override;
    bool take(const AVFrame& decoded);
    bool encodeFull(bool ending);
    bool drainEncoder();

    const int m_input;
    const float m_gain;
    const int m_output;
    Libav::Codec m_decoder;
    Libav::Codec m_encoder;
    Libav::Resampler m_resampler;
    Libav::Fifo m_fifo;
    Libav::Frame m_decoded = Libav::makeFrame();
    Libav::Packet m_packet = Libav::makePacket();
    std::vector<std::vector<float>> m_planes;
    qint64 m_total;  // samples in the range, at the output rate
    std::optional<qint64> m_position;  // of the next converted sample, from the range's start
    qint64 m_nextPts = 0;
    bool m_ended = false;
};

} // namespace tarnwick
