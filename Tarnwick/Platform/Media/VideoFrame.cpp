/*
 * Allocates a picture with its colour tags and planes, owned by a shared pointer.
 */
#include "Tarnwick/Platform/Media/VideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace tarnwick {

std::shared_ptr<AVFrame> VideoFrame::allocate(int width, int height)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    // Owned from here on, so the failure return below frees the frame too.
    std::shared_ptr<AVFrame> result(frame, [](AVFrame* f) { av_frame_free(&f); });
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    // Derives the plane sizes from the format, width and height, which must be set before.
    if (av_frame_get_buffer(frame, 0) < 0)
        return nullptr;
    return result;
}

} // namespace tarnwick
