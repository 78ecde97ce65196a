#include "Tarnwick/Platform/Media/FrameConverter.h"

#include "Tarnwick/Core/Bitmap.h"
#include "Tarnwick/Platform/Media/VideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick {

namespace {

// Video-range black.
constexpr uint8_t blackLuma = 16;
constexpr uint8_t neutralChroma = 128;

int evenDown(double value)
{
    return std::max(2, int(std::floor(value)) & ~1);
}

void paintBlack(AVFrame& frame)
{
    for (int y = 0; y < frame.height; ++y)
        std::memset(frame.data[0] + qsizetype(y) * frame.linesize[0], blackLuma, size_t(frame.width));
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < (frame.height + 1) / 2; ++y)
            std::memset(frame.data[plane] + qsizetype(y) * frame.linesize[plane], neutralChroma,
                        size_t((frame.width + 1) / 2));
    }
}

} // namespace

FrameConverter::FrameConverter(QSize output)
    : m_output(output)
{
}

FrameConverter::~FrameConverter()
{
    sws_freeContext(m_scaler);
}

QRect FrameConverter::placement(QSize picture, QSize output)
{
    if (picture.isEmpty() || output.isEmpty())
        return {};
    const double scale = std::min(double(output.width()) / picture.width(), double(output.height()) / picture.height());
    // Within a pixel of filling a side: fill it (sizes made even would otherwise leave a seam).
    const int width = std::min(output.width(), std::abs(picture.width() * scale - output.width()) < 2
                                                   ? output.width()
                                                   : evenDown(picture.width() * scale));
    const int height = std::min(output.height(), std::abs(picture.height() * scale - output.height()) < 2
                                                     ? output.height()
                                                     : evenDown(picture.height() * scale));
    return QRect(((output.width() - width) / 2) & ~1, ((output.height() - height) / 2) & ~1, width, height);
}

std::shared_ptr<AVFrame> FrameConverter::convert(const QImage& picture)
{
    if (picture.isNull())
        return nullptr;
    const QImage source = picture.format() == Bitmap::standardFormat ? picture : Bitmap::standardized(picture);
    const QRect target = placement(source.size(), m_output);
    if (target.isEmpty())
        return nullptr;
    auto frame = VideoFrame::allocate(m_output.width(), m_output.height());
    if (!frame)
        return nullptr;
    // Without scaling, the cheapest filter: three times faster than a bilinear one at 1080p,
    // the colour of each 2x2 block taken from one of its pixels.
    const int filter = source.size() == target.size() ? SWS_POINT : SWS_BILINEAR;
    m_scaler = sws_getCachedContext(m_scaler, source.width(), source.height(), AV_PIX_FMT_RGBA, target.width(),
                                    target.height(), AV_PIX_FMT_YUV420P, filter, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return nullptr;
    // Screen pixels are full range; the movie is BT.709 in video range.
    sws_setColorspaceDetails(m_scaler, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709), 0,
                             0, 1 << 16, 1 << 16);
    if (target.size() != m_output)
        paintBlack(*frame);
    uint8_t* planes[3] = {
        frame->data[0] + qsizetype(target.y()) * frame->linesize[0] + target.x(),
        frame->data[1] + qsizetype(target.y() / 2) * frame->linesize[1] + target.x() / 2,
        frame->data[2] + qsizetype(target.y() / 2) * frame->linesize[2] + target.x() / 2,
    };
    const uint8_t* sourcePlanes[1] = {source.constBits()};
    const int sourceStrides[1] = {int(source.bytesPerLine())};
    sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, source.height(), planes, frame->linesize);
    return frame;
}

} // namespace tarnwick
