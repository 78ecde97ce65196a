#pragma once

#include "Tarnwick/Core/Captures/CaptureError.h"
#include "Tarnwick/Core/Settings/RecordingSettings.h"
#include "Tarnwick/Platform/Result.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct GifFileType;

namespace tarnwick {

// Writes an endlessly looping animated GIF with giflib, each frame with its own palette
// made by libimagequant. Frames are quantised apart from one another (on any thread, in
// parallel), then added in order: where the picture already on screen is as close to the
// frame as its new colour, the pixel is left transparent so the old one shows through, and
// only the rectangle that changes is stored.
class GifWriter {
public:
    struct Options {
        int speed = 4;  // libimagequant's 1 (slow, best) to 10
        int maxQuality = 100;  // libimagequant's 0 to 100
        float dithering = 1.0f;  // 0 to 1
        // How much farther (squared RGB distance) the shown colour may be than the new one
        // and still be kept.
        int keepTolerance = 0;
    };
    static Options options(RecordingSettings::GIFQuality quality);

    // One frame in palette form; the transparent index is left free.
    struct Frame {
        QImage source;  // RGBA8888
        std::vector<uint8_t> indices;
        std::vector<std::array<uint8_t, 3>> palette;  // at most 255 colours
    };
    static constexpr uint8_t transparentIndex = 255;

    // Thread-safe. Nothing when quantisation failed.
    static std::optional<Frame> quantize(const QImage& picture, const Options& options);

    // Every frame must have `size`.
    static CaptureResult<std::unique_ptr<GifWriter>> create(const QString& path, QSize size, const Options& options);
    // An unfinished file is closed as it is; the caller removes it.
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    std::optional<CaptureError> add(const Frame& frame, int delayHundredths);
    std::optional<CaptureError> finish();
    int framesWritten() const { return m_frames; }

private:
    GifWriter(GifFileType* file, QSize size, const Options& options);
    std::optional<CaptureError> failure(int code) const;

    GifFileType* m_file;
    QSize m_size;
    Options m_options;
    std::vector<uint8_t> m_shown;  // RGB of what the animation shows so far
    int m_frames = 0;
};

} // namespace tarnwick
