/*
 * Converts 32-bit RGB pictures to planar YUV 4:2:0 along one of two paths. convert() asks
 * placement() for the rectangle the picture is to fill and takes a pooled frame; a picture that
 * needs no resizing goes through convertRows() two rows at a time, and the others go through
 * libswscale in scale(). Both paths write straight into the frame's planes at the rectangle's
 * offset, so they rely on its position being even. The scaler context is kept from call to call,
 * so one converter must not convert on two threads at once.
 */
#include "Tarnwick/Platform/Media/FrameConverter.h"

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

// BT.709 from full-range RGB to video-range YCbCr in 16-bit fixed point.
constexpr int fraction = 16;
// The cast cuts towards zero, so half is added away from zero to round to nearest: yR is 0.2126 *
// 219 / 255 * 65536, about 11965.9, and becomes 11966.
constexpr int32_t fixed(double v)
{
    return int32_t(v * (1 << fraction) + (v < 0 ? -0.5 : 0.5));
}
constexpr double lumaRange = 219.0 / 255, chromaRange = 224.0 / 255;
constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
constexpr int32_t yR = fixed(kr * lumaRange), yG = fixed(kg * lumaRange), yB = fixed(kb * lumaRange);
// The weights of a chroma plane cancel out, which keeps greys at 128: here -6596 - 22189 + 28784 =
// -1, too little to move the result.
constexpr int32_t uR = fixed(-kr / (2 * (1 - kb)) * chromaRange), uG = fixed(-kg / (2 * (1 - kb)) * chromaRange),
                  uB = fixed(0.5 * chromaRange);
constexpr int32_t vR = fixed(0.5 * chromaRange), vG = fixed(-kg / (2 * (1 - kr)) * chromaRange),
                  vB = fixed(-kb / (2 * (1 - kr)) * chromaRange);
// The second term is half a unit, so the later shift rounds to nearest. White gives 56284 * 255 +
// lumaOffset = 15433764, which shifts down to 235; black gives 16.
constexpr int32_t lumaOffset = (16 << fraction) + (1 << (fraction - 1));
// Chroma is taken from the sum of a 2x2 block: four times the scale.
constexpr int32_t chromaOffset = (128 << (fraction + 2)) + (1 << (fraction + 1));

int32_t red(uint32_t p)
{
    return int32_t((p >> 16) & 0xff);
}
int32_t green(uint32_t p)
{
    return int32_t((p >> 8) & 0xff);
}
int32_t blue(uint32_t p)
{
    return int32_t(p & 0xff);
}

// Two rows of 0xAARRGGBB pixels (alpha ignored: premultiplied pixels are shown over black)
// into two luma rows and one row of each chroma plane. `width` is even. Written so that the
// compiler vectorises it; the AVX2 version is picked at run time where the processor has it.
__attribute__((target_clones("avx2", "default"))) void convertRows(const uint32_t* __restrict top,
                                                                   const uint32_t* __restrict bottom,
                                                                   uint8_t* __restrict lumaTop,
                                                                   uint8_t* __restrict lumaBottom,
                                                                   uint8_t* __restrict cb, uint8_t* __restrict cr,
                                                                   int width)
{
    for (int x = 0; x < width; ++x) {
        const uint32_t p = top[x], q = bottom[x];
        lumaTop[x] = uint8_t((yR * red(p) + yG * green(p) + yB * blue(p) + lumaOffset) >> fraction);
        lumaBottom[x] = uint8_t((yR * red(q) + yG * green(q) + yB * blue(q) + lumaOffset) >> fraction);
    }
    for (int x = 0; x < width / 2; ++x) {
        const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        // Each sum is at most 4 * 255 = 1020, and the two extra bits of the shift divide by four,
        // so the block is averaged and rounded in one step. A pure blue block gives 28784 * 1020 +
        // chromaOffset = 63045184, which shifts down to 240 and is far from overflowing.
        const int32_t r = red(a) + red(b) + red(c) + red(d);
        const int32_t g = green(a) + green(b) + green(c) + green(d);
        const int32_t bl = blue(a) + blue(b) + blue(c) + blue(d);
        cb[x] = uint8_t((uR * r + uG * g + uB * bl + chromaOffset) >> (fraction + 2));
        cr[x] = uint8_t((vR * r + vG * g + vB * bl + chromaOffset) >> (fraction + 2));
    }
}

// These formats share the 0xAARRGGBB layout that convertRows() reads, so their pixels need no
// conversion beforehand.
bool isDirect(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
}

// Clearing the lowest bit makes the size even, 7.9 becoming 6; the floor of 2 keeps a very thin
// picture visible.
int evenDown(double value)
{
    return std::max(2, int(std::floor(value)) & ~1);
}

void paintBlack(AVFrame& frame)
{
    for (int y = 0; y < frame.height; ++y)
        std::memset(frame.data[0] + qsizetype(y) * frame.linesize[0], blackLuma, size_t(frame.width));
    // Chroma sizes round up, so an odd width of 5 has 3 chroma columns and the last luma column is
    // covered too.
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < (frame.height + 1) / 2; ++y)
            std::memset(frame.data[plane] + qsizetype(y) * frame.linesize[plane], neutralChroma,
                        size_t((frame.width + 1) / 2));
    }
}

} // namespace

FrameConverter::FrameConverter(QSize output)
    : m_output(output), m_frames(output)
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
    // The smaller ratio makes both sides fit. A 960x401 picture in 1920x1080 has ratios 2 and
    // about 2.69, so it becomes 1920x802.
    const double scale = std::min(double(output.width()) / picture.width(), double(output.height()) / picture.height());
    // Within a pixel of filling a side: fill it (sizes made even would otherwise leave a seam).
    const int width = std::min(output.width(), std::abs(picture.width() * scale - output.width()) < 2
                                                   ? output.width()
                                                   : evenDown(picture.width() * scale));
    const int height = std::min(output.height(), std::abs(picture.height() * scale - output.height()) < 2
                                                     ? output.height()
                                                     : evenDown(picture.height() * scale));
    // The margin is halved and then made even, or the chroma offset would fall between samples:
    // (1080 - 802) / 2 = 139 becomes 138.
    return QRect(((output.width() - width) / 2) & ~1, ((output.height() - height) / 2) & ~1, width, height);
}

std::shared_ptr<AVFrame> FrameConverter::convert(const QImage& picture)
{
    if (picture.isNull())
        return nullptr;
    const QImage source = isDirect(picture.format()) ? picture : picture.convertToFormat(QImage::Format_RGB32);
    const QRect target = placement(source.size(), m_output);
    // A failed conversion leaves a null source of size zero, for which placement() gives an empty
    // rectangle.
    if (target.isEmpty() || source.isNull())
        return nullptr;
    auto frame = m_frames.take();
    if (!frame)
        return nullptr;
    // Pooled frames hold an older picture: the border around a smaller one is painted anew.
    if (target.size() != m_output)
        paintBlack(*frame);
    // convertRows() works on whole 2x2 blocks at the same size. An odd side, possible when the
    // output itself is odd, goes to the scaler instead; the loop below would read one row past
    // such a picture.
    if (source.size() != target.size() || (target.width() | target.height()) & 1)
        return scale(source, target, *frame) ? frame : nullptr;
    for (int y = 0; y < target.height(); y += 2) {
        const int row = target.y() + y;
        convertRows(reinterpret_cast<const uint32_t*>(source.constScanLine(y)),
                    reinterpret_cast<const uint32_t*>(source.constScanLine(y + 1)),
                    frame->data[0] + qsizetype(row) * frame->linesize[0] + target.x(),
                    frame->data[0] + qsizetype(row + 1) * frame->linesize[0] + target.x(),
                    frame->data[1] + qsizetype(row / 2) * frame->linesize[1] + target.x() / 2,
                    frame->data[2] + qsizetype(row / 2) * frame->linesize[2] + target.x() / 2, target.width());
    }
    return frame;
}

bool FrameConverter::scale(const QImage& source, const QRect& target, AVFrame& frame)
{
    // The context is reused while sizes stay the same; otherwise the old one is freed and
    // replaced. The result is stored even when null, so that the destructor cannot free the old
    // one again.
    m_scaler = sws_getCachedContext(m_scaler, source.width(), source.height(), AV_PIX_FMT_BGRA, target.width(),
                                    target.height(), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scaler)
        return false;
    // Screen pixels are full range; the movie is BT.709 in video range.
    sws_setColorspaceDetails(m_scaler, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709), 0,
                             0, 1 << 16, 1 << 16);
    // The planes start at the rectangle's corner but keep the whole frame's line sizes, so the
    // scaler leaves the border alone.
    uint8_t* planes[3] = {
        frame.data[0] + qsizetype(target.y()) * frame.linesize[0] + target.x(),
        frame.data[1] + qsizetype(target.y() / 2) * frame.linesize[1] + target.x() / 2,
        frame.data[2] + qsizetype(target.y() / 2) * frame.linesize[2] + target.x() / 2,
    };
    const uint8_t* sourcePlanes[1] = {source.constBits()};
    const int sourceStrides[1] = {int(source.bytesPerLine())};
    sws_scale(m_scaler, sourcePlanes, sourceStrides, 0, source.height(), planes, frame.linesize);
    return true;
}

} // namespace tarnwick
