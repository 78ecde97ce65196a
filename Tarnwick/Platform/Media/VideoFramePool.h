#pragma once

#include <QSize>

#include <memory>

struct AVBufferPool;
struct AVFrame;

namespace tarnwick {

// Encoder frames of one size whose memory is reused: a frame's planes go back to the pool
// when its last reference is dropped, so a recording touches fresh pages only for its
// first few frames. Frames may outlive the pool.
class VideoFramePool {
public:
    explicit VideoFramePool(QSize size);
    ~VideoFramePool();
    VideoFramePool(const VideoFramePool&) = delete;
    VideoFramePool& operator=(const VideoFramePool&) = delete;

    QSize size() const { return m_size; }
    // A frame in planar YUV 4:2:0 (BT.709, video range) with whatever its memory held last;
    // null when memory ran out.
    std::shared_ptr<AVFrame> take();
    // Makes `count` frames and writes to all of their memory, so that none of the first
    // `count` frames out at once waits for fresh pages; false when memory ran out.
    bool reserve(int count);

private:
    QSize m_size;
    int m_lumaStride = 0;
    int m_chromaStride = 0;
    AVBufferPool* m_pool = nullptr;
};

} // namespace tarnwick
