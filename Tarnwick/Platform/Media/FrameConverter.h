#pragma once

#include "Tarnwick/Platform/Media/VideoFramePool.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>

struct AVFrame;
struct SwsContext;

namespace tarnwick {

// Turns screen pictures (bitmaps of any size) into encoder frames of one fixed size:
// planar YUV 4:2:0 with BT.709 coefficients in video range, in frames of its own pool. A
// picture of another shape is scaled to fit and centred on black, as a window that was
// resized is shown. Pictures as the X server gives them (32-bit, blue first) are converted
// without an intermediate copy.
class FrameConverter {
public:
    explicit FrameConverter(QSize output);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Null when the picture is empty or memory ran out.
    std::shared_ptr<AVFrame> convert(const QImage& picture);
    // Readies memory for `frames` converted frames held at once (see VideoFramePool::reserve).
    bool reserve(int frames) { return m_frames.reserve(frames); }

    // Where a picture of that size lands in the output: as large as fits, centred, on even
    // pixels (the colour planes have half the resolution).
    static QRect placement(QSize picture, QSize output);

private:
    bool scale(const QImage& source, const QRect& target, AVFrame& frame);

    QSize m_output;
    VideoFramePool m_frames;
    SwsContext* m_scaler = nullptr;
};

} // namespace tarnwick
