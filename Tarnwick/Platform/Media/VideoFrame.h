#pragma once

#include <QtGlobal>

#include <memory>

struct AVFrame;

namespace tarnwick {

// One screen picture in planar YUV 4:2:0 (BT.709, video range), as the encoders take it.
struct VideoFrame {
    std::shared_ptr<AVFrame> picture;
    qint64 time = 0;  // host clock (HostClock), microseconds, when it was grabbed

    // A picture of that size with its planes allocated; null when the memory cannot be had.
    static std::shared_ptr<AVFrame> allocate(int width, int height);
};

} // namespace tarnwick
