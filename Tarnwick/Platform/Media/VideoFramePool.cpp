/*
 * Hands out 4:2:0 pictures of one fixed size whose memory comes from an FFmpeg buffer pool and
 * returns there when the last reference goes. The constructor works out one block for all three
 * planes, and take() lays the planes out in it by the same arithmetic.
 */
#include "Tarnwick/Platform/Media/VideoFramePool.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <vector>

namespace tarnwick {

namespace {

// Rows start on 64 bytes, as the encoders' vector code likes them.
int aligned(int bytes)
{
    // Rounds up to a multiple of 64: 100 becomes 128, 1920 stays.
    return (bytes + 63) & ~63;
}

} // namespace

VideoFramePool::VideoFramePool(QSize size)
    : m_size(size), m_lumaStride(aligned(size.width())), m_chromaStride(aligned((size.width() + 1) / 2))
{
    // Odd sides round up for chroma. At 1920 x 1080 this is 2073600 + 2 x 518400 = 3110400 bytes.
    const size_t bytes = size_t(m_lumaStride) * size_t(size.height())
        + 2 * size_t(m_chromaStride) * size_t((size.height() + 1) / 2);
    if (!size.isEmpty())
        m_pool = av_buffer_pool_init(bytes, nullptr);
}

VideoFramePool::~VideoFramePool()
{
    // Buffers still out free themselves when their frames go.
    av_buffer_pool_uninit(&m_pool);
}

bool VideoFramePool::reserve(int count)
{
    // Holding the frames together forces separate buffers; released one by one, the same buffer
    // would come back each time.
    std::vector<std::shared_ptr<AVFrame>> frames;
    for (int i = 0; i < count; ++i) {
        auto frame = take();
        if (!frame)
            return false;
        // Writing to the memory makes the system provide it now rather than at first use.
        std::memset(frame->buf[0]->data, 0, frame->buf[0]->size);
        frames.push_back(std::move(frame));
    }
    return true;
}

std::shared_ptr<AVFrame> VideoFramePool::take()
{
    if (!m_pool)
        return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    std::shared_ptr<AVFrame> result(frame, [](AVFrame* f) { av_frame_free(&f); });
    frame->buf[0] = av_buffer_pool_get(m_pool);
    if (!frame->buf[0])
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = m_size.width();
    frame->height = m_size.height();
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    uint8_t* memory = frame->buf[0]->data;
    // Must match the block size reckoned in the constructor, or the last plane would run past the
    // buffer.
    const size_t chromaBytes = size_t(m_chromaStride) * size_t((m_size.height() + 1) / 2);
    frame->data[0] = memory;
    frame->data[1] = memory + size_t(m_lumaStride) * size_t(m_size.height());
    frame->data[2] = frame->data[1] + chromaBytes;
    frame->linesize[0] = m_lumaStride;
    frame->linesize[1] = frame->linesize[2] = m_chromaStride;
    return result;
}

} // namespace tarnwick
